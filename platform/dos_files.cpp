// DOS file opening on a case-blind disk, and whole-file replacement in one atomic step.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "platform/dos.h"
#include "platform/dosname.h"

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool same_letters(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const unsigned char x = *a, y = *b;
        const auto          up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        if (up(x) != up(y)) return false;
    }
    return *a == *b;
}

std::string join(const std::string& folder, const std::string& part)
{
    if (folder.empty()) return part;
    return folder == "/" ? "/" + part : folder + "/" + part;
}

// The entry of folder that DOS would take for part, or part itself when none matches;
// missing: part is known not to be there in that spelling.
std::string match_in_folder(const std::string& folder, const std::string& part, bool missing)
{
    if (!missing && exists(join(folder, part))) return part;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return part;
    std::string best;
    while (const struct dirent* e = readdir(dir)) {
        const bool earlier = best.empty() || std::strcmp(e->d_name, best.c_str()) < 0;
        if (earlier && same_letters(e->d_name, part.c_str())) best = e->d_name;
    }
    closedir(dir);
    return best.empty() ? part : best;
}

std::vector<std::string> split_parts(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t              start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

// The path DOS would open for name; missing: name itself was just found not to be there.
std::string resolve(const char* name, bool missing)
{
    std::string path = name ? name : "";
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || (!missing && exists(path))) return path;
    const bool  absolute = path[0] == '/';
    std::string resolved = absolute ? "/" : "";
    const auto  parts = split_parts(absolute ? path.substr(1) : path);
    bool        as_given = true;  // every part so far matched in its own spelling
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool         plain = !part.empty() && part != "." && part != "..";
        const bool         known = missing && as_given && i + 1 == parts.size();
        const std::string  found = plain ? match_in_folder(resolved, part, known) : part;
        as_given = as_given && found == part;
        resolved = join(resolved, found);
    }
    return resolved;
}

}  // namespace

std::string dos_resolve_name(const char* name) { return resolve(name, false); }

std::FILE* dos_fopen(const char* name, const char* mode)
{
    if (!name || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(dos_resolve_name(name).c_str(), mode);
}

int dos_fileinfo(const char* name, DosFileInfo* out)
{
    if (!name || !out) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (stat(dos_resolve_name(name).c_str(), &st) != 0) return -1;
    out->regular = S_ISREG(st.st_mode);
    out->folder = S_ISDIR(st.st_mode);
    out->size = static_cast<long>(st.st_size);
    return 0;
}

namespace {

// The rename or the new name reaches the disk only with its folder.
void sync_folder_of(const std::string& path)
{
    const int dir = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// One fixed name per file: a write cut short by a kill leaves at most this one file,
// and the next write takes it over instead of leaving another beside it.
std::string temp_of(const char* name) { return dos_resolve_name(name) + ".new"; }

// Closes fd and keeps the first failure's errno.
bool close_keeping_errno(int fd, bool ok)
{
    const int  saved = errno;
    const bool closed = close(fd) == 0;
    if (!ok) errno = saved;
    return ok && closed;
}

// The name as given when it is there (it is the one DOS would take anyway), else its
// case-blind match. One open and no stat: a file whose times were looked at takes new ones
// at its next write, and its flush must then write its inode as well as its data.
int open_named(const char* name, int flags)
{
    if (std::strchr(name, '\\')) return open(dos_resolve_name(name).c_str(), flags);
    const int fd = open(name, flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    const std::string path = resolve(name, true);
    if (path == name) return -1;  // no other spelling there either: errno stays ENOENT
    return open(path.c_str(), flags);
}

// Opens NAME's new copy beside it, emptied; -1 with errno set. target is NAME as it is on disk.
int open_new_copy(const char* name, const void* data, std::size_t size, mode_t mode,
                  std::string& target)
{
    if (!name || (!data && size > 0)) {
        errno = EINVAL;
        return -1;
    }
    target = dos_resolve_name(name);
    return open((target + ".new").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                mode);
}

// Takes away a new copy that failed, keeping the failure's errno; always -1.
int drop_failed_copy(const std::string& target)
{
    const int saved = errno;
    unlink((target + ".new").c_str());
    errno = saved;
    return -1;
}

}  // namespace

void dos_fit_to_folder(int fd, const std::string& path)
{
    struct stat folder, own;
    if (stat(folder_of(path).c_str(), &folder) != 0 || fstat(fd, &own) != 0) return;
    const uid_t owner = geteuid() == 0 ? folder.st_uid : static_cast<uid_t>(-1);
    if ((owner != static_cast<uid_t>(-1) && owner != own.st_uid) || folder.st_gid != own.st_gid)
        (void)!fchown(fd, owner, folder.st_gid);  // not in that group: the file stays ours
    if ((folder.st_mode & S_IWGRP) && (own.st_mode & S_IWUSR))
        (void)!fchmod(fd, (own.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

std::string dos_programfolder()
{
    char       path[4096];
    const auto n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    return folder_of(std::string(path, static_cast<std::size_t>(n)));
}

int dos_makefolder(const char* name)
{
    if (!name || !*name) {
        errno = EINVAL;
        return -1;
    }
    const std::string path = dos_resolve_name(name);
    std::string       made = path[0] == '/' ? "/" : "";
    for (const std::string& part : split_parts(path[0] == '/' ? path.substr(1) : path)) {
        made = join(made, part);
        if (part.empty() || part == "." || part == "..") continue;
        if (mkdir(made.c_str(), 0777) != 0) {
            if (errno != EEXIST) return -1;
            continue;
        }
        const int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            dos_fit_to_folder(fd, made);
            close(fd);
        }
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

int host_writetemp(const char* name, const void* data, std::size_t size)
{
    std::string target;
    const int   fd = open_new_copy(name, data, size, 0600, target);
    if (fd < 0) return -1;
    const std::string temp = target + ".new";
    // The new file keeps the old one's permissions, or gets those a plain create would.
    struct stat st;
    mode_t      mode = 0;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;
    if (ok) dos_fit_to_folder(fd, temp);
    ok = ok && write_all(fd, data, size) && fsync(fd) == 0;
    ok = close_keeping_errno(fd, ok);
    return ok ? 0 : drop_failed_copy(target);
}

int host_taketemp(const char* name)
{
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    const std::string target = dos_resolve_name(name);
    if (rename((target + ".new").c_str(), target.c_str()) != 0) return -1;
    sync_folder_of(target);
    return 0;
}

void host_droptemp(const char* name)
{
    if (name) unlink(temp_of(name).c_str());
}

namespace {

// The bytes at offset of an existing file, flushed when asked.
bool pwrite_all(int fd, const void* data, std::size_t size, long offset)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Up to size bytes from offset: how many there were before the file ended or a read failed
// (*failed then set).
long pread_upto(int fd, void* out, std::size_t size, long offset, bool* failed)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            pread(fd, static_cast<char*>(out) + got, size - got, offset + static_cast<long>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

int write_at(const char* name, long offset, const void* data, std::size_t size, bool flush)
{
    if (!name || offset < 0 || (!data && size > 0)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = open_named(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const bool ok = pwrite_all(fd, data, size, offset) && (!flush || fdatasync(fd) == 0);
    return close_keeping_errno(fd, ok) ? 0 : -1;
}

}  // namespace

int dos_writeat(const char* name, long offset, const void* data, std::size_t size)
{
    return write_at(name, offset, data, size, true);
}

int dos_writeat_cached(const char* name, long offset, const void* data, std::size_t size)
{
    return write_at(name, offset, data, size, false);
}

int dos_flushfiles(const char* const* names, std::size_t count)
{
    if (!names && count > 0) {
        errno = EINVAL;
        return -1;
    }
    // The disk is told by its file system's id, not by a stat, which would look at times.
    decltype(statfs::f_fsid) disk{};
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = open_named(names[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        // One file: its data alone. Several: the first one's disk in one go, and the data of
        // any that lies on another disk.
        bool ok = true;
        if (count == 1) {
            ok = fdatasync(fd) == 0;
        } else {
            struct statfs own {};
            ok = fstatfs(fd, &own) == 0;
            const bool other = i > 0 && std::memcmp(&own.f_fsid, &disk, sizeof disk) != 0;
            if (ok && i == 0) ok = syncfs(fd) == 0;
            if (ok && other) ok = fdatasync(fd) == 0;
            if (i == 0) disk = own.f_fsid;
        }
        if (!close_keeping_errno(fd, ok)) return -1;
    }
    return 0;
}

int dos_zerostart(const char* name, std::size_t size, bool flush)
{
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    // Not blocking: a pipe standing there fails at once instead of waiting for a reader.
    const int fd = open_named(name, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    const off_t length = lseek(fd, 0, SEEK_END);
    bool        ok = length >= 0;
    if (ok) {  // as far as the file reaches: its size never changes
        const std::size_t       reach = std::min(size, static_cast<std::size_t>(length));
        const std::vector<char> zeros(reach, '\0');
        ok = pwrite_all(fd, zeros.data(), reach, 0) && (!flush || fdatasync(fd) == 0);
    }
    return close_keeping_errno(fd, ok) ? 0 : -1;
}

int dos_readstart(const char* name, void* out, std::size_t size)
{
    if (!name || (!out && size > 0)) {
        errno = EINVAL;
        return -1;
    }
    // Not blocking: a pipe or a device standing there is looked at, never waited on; it
    // (or a folder) refuses the read, and holds nothing.
    const int fd = open_named(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    bool       failed = false;
    const long got = pread_upto(fd, out, size, 0, &failed);
    if (failed && (errno == ESPIPE || errno == EISDIR)) failed = false;
    return close_keeping_errno(fd, !failed) ? static_cast<int>(got) : -1;
}

long dos_readat(const char* name, long offset, void* out, std::size_t size)
{
    if (!name || offset < 0 || (!out && size > 0)) {
        errno = EINVAL;
        return -1;
    }
    // Not blocking: a pipe standing there reads nothing instead of waiting for a writer.
    const int fd = open_named(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    bool       failed = false;  // a folder, say: what was read stands, as a stream's read
    const long got = pread_upto(fd, out, size, offset, &failed);
    close(fd);
    return got;
}

long dos_filelength(const char* name)
{
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    const int fd = open_named(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    const off_t length = lseek(fd, 0, SEEK_END);
    return close_keeping_errno(fd, length >= 0) ? static_cast<long>(length) : -1;
}

int dos_setsize(const char* name, long size)
{
    if (!name || size < 0) {
        errno = EINVAL;
        return -1;
    }
    const int fd = open(dos_resolve_name(name).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const bool ok = ftruncate(fd, size) == 0 && fsync(fd) == 0;
    return close_keeping_errno(fd, ok) ? 0 : -1;
}

int dos_remove(const char* name)
{
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    return unlink(dos_resolve_name(name).c_str());
}

namespace {

// The file's bytes from its start, flushed, and its folder too when the file is new; cut
// to them (a whole file's new contents) or written over what was there (a kept file).
int write_from_start(const char* name, const void* data, std::size_t size, bool cut)
{
    if (!name || (!data && size > 0)) {
        errno = EINVAL;
        return -1;
    }
    // Not blocking: a pipe standing there fails at once instead of waiting for a reader.
    const int   flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (cut ? O_TRUNC : 0);
    int         fd = open_named(name, flags);
    std::string made;  // the path of a file this call creates
    if (fd < 0 && errno == ENOENT) {
        made = dos_resolve_name(name);
        fd = open(made.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) {  // made by another meanwhile: written as found
            made.clear();
            fd = open_named(name, flags);
        }
    }
    if (fd < 0) return -1;
    if (!made.empty()) dos_fit_to_folder(fd, made);
    bool ok = cut ? write_all(fd, data, size) && fsync(fd) == 0
                  : pwrite_all(fd, data, size, 0) && fdatasync(fd) == 0;
    ok = close_keeping_errno(fd, ok);
    if (ok && !made.empty()) sync_folder_of(made);
    return ok ? 0 : -1;
}

}  // namespace

int dos_writefile(const char* name, const void* data, std::size_t size)
{
    return write_from_start(name, data, size, true);
}

int dos_writeover(const char* name, const void* data, std::size_t size)
{
    return write_from_start(name, data, size, false);
}

int dos_replacefile(const char* name, const void* data, std::size_t size)
{
    if (!name || (!data && size > 0) || dos_resolve_name(name).empty()) return -1;
    if (host_writetemp(name, data, size) != 0) return -1;
    if (host_taketemp(name) != 0) {
        const int saved = errno;
        host_droptemp(name);
        errno = saved;
        return -1;
    }
    return 0;
}

int dos_appendfile(const char* name, const void* data, std::size_t size)
{
    if (!name || (!data && size > 0)) return -1;
    const std::string target = dos_resolve_name(name);
    if (target.empty()) return -1;
    int fd = open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) dos_fit_to_folder(fd, target);
    }
    if (fd < 0) return -1;
    // O_APPEND places each write at the end as one step; a short write is not retried, since
    // its rest would land after another program's line.
    const ssize_t n = write(fd, data, size);
    const bool    ok = n == static_cast<ssize_t>(size);
    return close(fd) == 0 && ok ? 0 : -1;
}

int dos_replacefile_cached(const char* name, const void* data, std::size_t size)
{
    std::string target;
    const int   fd = open_new_copy(name, data, size, 0666, target);
    if (fd < 0) return -1;
    const std::string temp = target + ".new";
    dos_fit_to_folder(fd, target);  // the mailer's user owns its outbound, and may remove it
    bool ok = close_keeping_errno(fd, write_all(fd, data, size));
    if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
    return ok ? 0 : drop_failed_copy(target);
}

int dos_syncdisk(const char* name)
{
    const int fd = open(dos_resolve_name(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const bool ok = syncfs(fd) == 0;
    return close_keeping_errno(fd, ok) ? 0 : -1;
}
