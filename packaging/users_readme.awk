# The README for someone who installs a package: the page without the Quick start, the building
# on other systems and the maintainers' pointer; in the Install section, without the line that
# makes the packages, which runs up to the section's first list, and without the lines that
# install from source.
/^## / {
  skip = $0 == "## Quick start" || $0 == "## Building it on other systems" ||
    $0 == "## Working on it"
  making_packages = $0 == "## Install"
  if (making_packages) {
    print
    print ""
    next
  }
}
making_packages && /^- / { making_packages = 0 }
/^- / { from_source = tolower(substr($0, 3, 11)) == "from source" }
from_source && /^[^ -]/ { from_source = 0 }
!skip && !making_packages && !from_source { print }
