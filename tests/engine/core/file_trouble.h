#pragma once
// Real file-system trouble for tests, without special mounts: permissions that hold even for root, a
// disk that fills up after a few bytes, and (through the interposed calls of sync_calls.cpp, linked
// into the test) a disk that fails a flush, and a record of the flushes and renames made.
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testing_files {

// While alive, file permissions hold for this process even when it runs as root (CI containers do):
// the capabilities that override them are lowered from the effective set and raised again after.
class PermissionsHold {
public:
    PermissionsHold() {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionsHold() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionsHold(const PermissionsHold&) = delete;
    PermissionsHold& operator=(const PermissionsHold&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// While alive, no file of this process grows past `bytes`: a write beyond fails as on a full disk
// (EFBIG here, ENOSPC there; the same path in the code).
class DiskFullAfter {
public:
    explicit DiskFullAfter(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~DiskFullAfter() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    DiskFullAfter(const DiskFullAfter&) = delete;
    DiskFullAfter& operator=(const DiskFullAfter&) = delete;

private:
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

// While alive, records this process's fsync and rename calls in order: "fsync <the file's full path>",
// "rename <from> <to>" (the paths as passed).
class SyncCalls {
public:
    SyncCalls();
    ~SyncCalls();
    SyncCalls(const SyncCalls&) = delete;
    SyncCalls& operator=(const SyncCalls&) = delete;
    std::vector<std::string> Calls() const;
};

// While alive, fsync of a file whose name starts with `namePrefix` fails with EIO, as on a disk that
// could not write the data back.
class SyncFails {
public:
    explicit SyncFails(const std::string& namePrefix);
    ~SyncFails();
    SyncFails(const SyncFails&) = delete;
    SyncFails& operator=(const SyncFails&) = delete;
};

}  // namespace testing_files
