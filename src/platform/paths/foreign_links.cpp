#include "platform/paths/foreign_links.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/paths/host_paths.h"

namespace rostram {

namespace {

// Far deeper than any path the host can name; a climb that goes on beyond it has gone wrong.
constexpr int kDeepestClimb = 4096;
// Larger than any account entry; a lookup that asks for more has gone wrong.
constexpr std::size_t kLargestEntry = 1 << 20;

// What a user's account says of him: his name and his groups.
struct Account {
  std::string Name;  // empty when he has no account
  std::vector<gid_t> Groups;
};

// Looked up once a run for each user whose link is met: a run may meet his links at every
// directory it opens, and the account database may be a network's.
std::map<uid_t, Account> Accounts;

// His primary group and every supplementary one; getgrouplist says how many there are when the
// room given is too small.
std::vector<gid_t> GroupsOf(const char* name, gid_t primary) {
  std::vector<gid_t> groups(32);
  for (;;) {
    int count = static_cast<int>(groups.size());
    if (getgrouplist(name, primary, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      return groups;
    }
    if (static_cast<std::size_t>(count) <= groups.size()) return {primary};
    groups.resize(static_cast<std::size_t>(count));
  }
}

Account LookUpAccount(uid_t user) {
  Account account;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(4096);
  while (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < kLargestEntry) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return account;
  account.Name = entry.pw_name;
  account.Groups = GroupsOf(entry.pw_name, entry.pw_gid);
  return account;
}

const Account& AccountOf(uid_t user) {
  auto it = Accounts.find(user);
  if (it == Accounts.end()) it = Accounts.emplace(user, LookUpAccount(user)).first;
  return it->second;
}

// The one class of bits that decides for `user`, as the kernel picks it: the owner's where he
// owns the entry, else the group's where its group is one of his, else the others'.
bool BitsAllow(uid_t user, const struct stat& st, mode_t ownerBit) {
  if (st.st_uid == user) return (st.st_mode & ownerBit) != 0;
  const std::vector<gid_t>& groups = AccountOf(user).Groups;
  if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) {
    return (st.st_mode & (ownerBit >> 3)) != 0;
  }
  return (st.st_mode & (ownerBit >> 6)) != 0;
}

// The parent of the directory `fd`, which ".." gives whatever links led there; -1 when it
// cannot be had.
int ParentOf(int fd, struct stat& st) {
  const int parent = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parent >= 0 && fstat(parent, &st) != 0) {
    close(parent);
    return -1;
  }
  return parent;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first link whose owner `allowed` refuses; each owner is asked once.
template <typename Allowed>
const ForeignLink* FirstRefused(const ForeignLinks& links, Allowed allowed) {
  std::vector<uid_t> asked;
  for (const ForeignLink& link : links) {
    if (std::find(asked.begin(), asked.end(), link.Owner) != asked.end()) continue;
    if (!allowed(link.Owner)) return &link;
    asked.push_back(link.Owner);
  }
  return nullptr;
}

}  // namespace

bool TrustedLinkOwner(uid_t owner) {
  return owner == geteuid() || owner == 0;
}

bool UserCouldSearch(uid_t user, int directory) {
  struct stat st;
  if (fstat(directory, &st) != 0) return false;
  int current = directory;
  bool searchable = false;
  for (int depth = 0; depth < kDeepestClimb; ++depth) {
    if (!S_ISDIR(st.st_mode) || !BitsAllow(user, st, S_IXUSR)) break;
    struct stat up;
    const int parent = ParentOf(current, up);
    if (current != directory) close(current);
    current = parent;
    if (current < 0) break;
    if (SameEntry(up, st)) {
      searchable = true;  // the root of the file system, its own parent
      break;
    }
    st = up;
  }
  if (current >= 0 && current != directory) close(current);
  return searchable;
}

bool UserCouldRead(uid_t user, int directory, const struct stat& file) {
  return BitsAllow(user, file, S_IRUSR) && UserCouldSearch(user, directory);
}

const ForeignLink* LinkThatMayNotRead(const ForeignLinks& links, int directory,
                                      const struct stat& file) {
  return FirstRefused(links, [&](uid_t owner) { return UserCouldRead(owner, directory, file); });
}

const ForeignLink* LinkThatMayNotSearch(const ForeignLinks& links, int directory) {
  return FirstRefused(links, [&](uid_t owner) { return UserCouldSearch(owner, directory); });
}

std::string LinkRefusalWords(const ForeignLink& link) {
  const std::string& name = AccountOf(link.Owner).Name;
  const std::string number = std::to_string(link.Owner);
  return "the symbolic link " + AbsoluteHostPath(link.Path) + " on its way belongs to user " +
         (name.empty() ? number : name + " (" + number + ")") +
         ", who may not read what it leads to";
}

void StartForeignLinks() {
  Accounts.clear();
}

}  // namespace rostram
