#pragma once

// The data each program draws, as input shapes: sortbench times every sort
// on them at the programs' sizes, and pass_profile profiles the bubble sorts
// on the same input as sortbench's case of the same name.

#include <random>
#include <vector>

#include "input_shapes.hpp"

// corvel's: values from [1, 10^6].
inline const InputShape kCorvelData = {
    "CorvelData", [](int size, std::mt19937& gen) { return uniformValues(size, gen, 1, 1000000); }};
// dunmark's: values from [1, 10^8]. At 10^8 values from [1, 10^6] each
// would repeat a hundred times, a load that Lomuto partitions pay for and
// dunmark's data does not have.
inline const InputShape kDunmarkData = {"DunmarkData", [](int size, std::mt19937& gen) {
                                          return uniformValues(size, gen, 1, 100000000);
                                        }};
