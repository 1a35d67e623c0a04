// The powers of ten a double holds exactly. One multiplication or division by one of them is
// rounded correctly, as every IEEE operation is, which the fast ways of reading and of writing
// decimal numbers build on.
#pragma once

inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^22 is the last: 5^22 still fits in a double's 53 bits, 5^23 does not.
constexpr int kLargestExactPowerOfTen = 22;
