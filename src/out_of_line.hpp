// SPDX-License-Identifier: MIT
// Keeps a function's rare path out of the usual one's way.
#pragma once

/// Marks a function that the usual path calls rarely: it is never inlined into its caller, so
/// that the caller keeps the few registers and the small frame of the usual path.
#if defined(__GNUC__) || defined(__clang__)
#define FENU_OUT_OF_LINE __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define FENU_OUT_OF_LINE __declspec(noinline)
#else
#define FENU_OUT_OF_LINE
#endif
