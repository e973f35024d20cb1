// Clang's thread-safety attributes, so that the compiler checks which mutex
// guards which member and which functions expect it held
// (-Wthread-safety). Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define RUMO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define RUMO_THREAD_ANNOTATION(x)
#endif

// A class whose objects are locks.
#define CAPABILITY(name) RUMO_THREAD_ANNOTATION(capability(name))
// A class whose objects hold a lock for their lifetime (RAII).
#define SCOPED_CAPABILITY RUMO_THREAD_ANNOTATION(scoped_lockable)

// A member read or written only with the mutex held.
#define GUARDED_BY(mu) RUMO_THREAD_ANNOTATION(guarded_by(mu))
// A pointer member whose pointee is read or written only with the mutex held.
#define PT_GUARDED_BY(mu) RUMO_THREAD_ANNOTATION(pt_guarded_by(mu))

// The caller holds the mutex (exclusively / at least shared).
#define REQUIRES(...) RUMO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) RUMO_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
// The caller must not hold the mutex: the function takes it.
#define EXCLUDES(...) RUMO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// The function takes or lets go of the mutex.
#define ACQUIRE(...) RUMO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) RUMO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) RUMO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) RUMO_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// Tells the analysis that the mutex is held here (checked at run time, if at all, by the caller).
#define ASSERT_CAPABILITY(x) RUMO_THREAD_ANNOTATION(assert_capability(x))

// For the rare function the analysis cannot follow; say why where it is used.
#define NO_THREAD_SAFETY_ANALYSIS RUMO_THREAD_ANNOTATION(no_thread_safety_analysis)
