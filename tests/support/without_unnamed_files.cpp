// without-unnamed-files PROGRAM [ARGUMENT...]: runs PROGRAM as it would run on a file
// system that cannot make unnamed files (NFS, FUSE, vfat and others). Every open with
// O_TMPFILE fails with EOPNOTSUPP, as such a file system makes it fail, by a seccomp
// filter the program inherits and cannot lift; every other call is left alone.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The filter is written for the calls of these; elsewhere it refuses to run, so that
// no test takes an unfiltered run for a filtered one.
#if defined(__x86_64__)
constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned ARCH = 0;
#endif

// O_TMPFILE without the O_DIRECTORY it is always given with: the bit that marks it.
constexpr unsigned TMPFILE_BIT = 020000000U;

// Calls a system may not have match nothing.
#if defined(SYS_open)
constexpr unsigned OPEN = SYS_open;
#else
constexpr unsigned OPEN = ~0U;
#endif
#if defined(SYS_openat2)
constexpr unsigned OPENAT2 = SYS_openat2;
#else
constexpr unsigned OPENAT2 = ~0U;
#endif

constexpr std::uint32_t arg_low(int index) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                      static_cast<std::size_t>(index) * sizeof(std::uint64_t));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fputs("usage: without-unnamed-files PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (ARCH == 0) {
        std::fputs("without-unnamed-files: knows the system calls of x86-64 and AArch64 only\n",
                   stderr);
        return 2;
    }
    constexpr auto NR = static_cast<std::uint32_t>(offsetof(seccomp_data, nr));
    constexpr auto ARCH_AT = static_cast<std::uint32_t>(offsetof(seccomp_data, arch));
    constexpr std::uint32_t FAIL = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
    // openat2 takes its flags in memory a filter cannot read: it fails as an old
    // kernel's would, and callers fall back to openat.
    constexpr std::uint32_t ABSENT = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);
    // The flags are the low 32 bits of argument 2 of openat, 1 of open (little endian).
    std::array filter{
        sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ARCH_AT),              // 0
        sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),          // 1: ours, to 3
        sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),             // 2
        sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, NR),                   // 3
        sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OPENAT2, 0, 1),       // 4
        sock_filter BPF_STMT(BPF_RET | BPF_K, ABSENT),                        // 5
        sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 2, 0),    // 6: to 9
        sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OPEN, 3, 0),          // 7: to 11
        sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),             // 8
        sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(2)),           // 9
        sock_filter BPF_JUMP(BPF_JMP | BPF_JA | BPF_K, 1, 0, 0),              // 10: to 12
        sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(1)),           // 11
        sock_filter BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, TMPFILE_BIT, 0, 1),  // 12
        sock_filter BPF_STMT(BPF_RET | BPF_K, FAIL),                          // 13
        sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),             // 14
    };
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::fprintf(stderr, "without-unnamed-files: cannot set the filter: %s\n",
                     std::strerror(errno));
        return 2;
    }
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "without-unnamed-files: cannot run %s: %s\n", argv[1],
                 std::strerror(errno));
    return 127;
}
