"""The model of the results: each machine's file read and checked once
(machine.py), how sure a figure is (confidence.py), what a machine's
figures in cycles are and whether they can be true (cycles.py), what every
machine's file says beside the others (fleet.py), and each CPU's answer
with what differs from another (answers.py). Views read these, never a
file."""
