// Whether this build runs under AddressSanitizer (with its leak checker): gcc says so by
// __SANITIZE_ADDRESS__, clang by __has_feature(address_sanitizer).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MOK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOK_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef MOK_ADDRESS_SANITIZER
#define MOK_ADDRESS_SANITIZER 0
#endif
