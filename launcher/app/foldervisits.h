// The folders a tree walk has entered, by their identity on disk, so that a folder reached again
// through a link is not walked twice (a link to a parent would make the walk endless).
#pragma once

#include "stdstr.h"

#include <set>
#include <utility>

#include <sys/types.h>

class FolderVisits {
 public:
  // True the first time the folder (Windows form) is met; false when it was entered already.
  // A folder whose identity cannot be read is always entered.
  bool Enter(const CStdStr& folder);

 private:
  std::set<std::pair<dev_t, ino_t>> m_entered;
};
