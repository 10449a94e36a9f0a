#pragma once
// Which sanitizer the code is compiled with: g++ defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang answers __has_feature instead. KANTOREL_ADDRESS_SANITIZER,
// KANTOREL_THREAD_SANITIZER and KANTOREL_MEMORY_SANITIZER are defined (as 1) under the sanitizer of
// their name, and KANTOREL_SANITIZED_MEMORY under any of them: the checkers watch malloc's blocks,
// so the program's own pools and mappings stand aside there.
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
#if __has_feature(memory_sanitizer)
#define KANTOREL_MEMORY_SANITIZER 1
#endif
#endif
#if defined(KANTOREL_ADDRESS_SANITIZER) || defined(KANTOREL_THREAD_SANITIZER) || defined(KANTOREL_MEMORY_SANITIZER)
#define KANTOREL_SANITIZED_MEMORY 1
#endif
