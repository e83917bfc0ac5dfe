/* A wall clock shifted by whole seconds, preloaded into the program under test in place of
 * libfaketime: the real clock plus the shift in MORVANDO_FAKE_CLOCK ("+N", "-N", an "s" after N
 * allowed), or in the file MORVANDO_FAKE_CLOCK_FILE names, read anew at every reading of the
 * clock so that a test can step the clock by renaming a new file over it. Only the wall clock
 * moves (CLOCK_REALTIME and its coarse form, gettimeofday, time); the monotonic clocks, and so
 * every timer, stay real.
 *
 * It asks the kernel itself (raw system calls, no allocation, no other library looked up), so
 * that it works the same under AddressSanitizer, which reaches it through its own interceptors,
 * as without, whatever the release of the C library. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static long long g_shift; /* seconds */
static char g_file[4096]; /* empty: the shift is fixed */

/* "+21s", "-3600", "0": 0 and the end of the digits, or -1 when it is no shift. */
static int parse_shift(const char* text, long long* shift)
{
    int negative = 0;
    long long value = 0;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (*text < '0' || *text > '9')
        return -1;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + (*text++ - '0');
    *shift = negative ? -value : value;
    return 0;
}

__attribute__((constructor)) static void fake_wall_clock_init(void)
{
    const char* fixed = getenv("MORVANDO_FAKE_CLOCK");
    const char* file = getenv("MORVANDO_FAKE_CLOCK_FILE");
    if (fixed)
        parse_shift(fixed, &g_shift);
    if (file) {
        size_t i = 0;
        for (; file[i] && i + 1 < sizeof g_file; ++i)
            g_file[i] = file[i];
        g_file[i] = '\0';
    }
}

/* The shift now: the file's when it can be read, else the last one known. */
static long long current_shift(void)
{
    char text[64];
    long n, fd;
    long long shift;
    if (!g_file[0])
        return __atomic_load_n(&g_shift, __ATOMIC_RELAXED);
    fd = syscall(SYS_openat, AT_FDCWD, g_file, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        n = syscall(SYS_read, fd, text, sizeof text - 1);
        syscall(SYS_close, fd);
        if (n > 0) {
            text[n] = '\0';
            if (parse_shift(text, &shift) == 0)
                __atomic_store_n(&g_shift, shift, __ATOMIC_RELAXED);
        }
    }
    return __atomic_load_n(&g_shift, __ATOMIC_RELAXED);
}

static int is_wall_clock(clockid_t clock)
{
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

int clock_gettime(clockid_t clock, struct timespec* ts)
{
    long r = syscall(SYS_clock_gettime, clock, ts);
    if (r == 0 && is_wall_clock(clock))
        ts->tv_sec += current_shift();
    return (int)r;
}

int gettimeofday(struct timeval* tv, void* tz)
{
    struct timespec ts;
    if (tz)
        ((struct timezone*)tz)->tz_minuteswest = ((struct timezone*)tz)->tz_dsttime = 0;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return -1;
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

time_t time(time_t* out)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out)
        *out = ts.tv_sec;
    return ts.tv_sec;
}
