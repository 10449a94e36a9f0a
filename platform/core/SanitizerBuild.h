#pragma once
// Which sanitizer the code is compiled with: g++ defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang answers __has_feature instead. KANTOREL_ADDRESS_SANITIZER and
// KANTOREL_THREAD_SANITIZER are defined (as 1) under the sanitizer of their name.
#if defined(__SANITIZE_ADDRESS__)
#define KANTOREL_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define KANTOREL_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(KANTOREL_ADDRESS_SANITIZER)
#define KANTOREL_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer) && !defined(KANTOREL_THREAD_SANITIZER)
#define KANTOREL_THREAD_SANITIZER 1
#endif
#endif
