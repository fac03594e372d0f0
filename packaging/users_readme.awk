# The README for someone who installs a package: the page without the Quick start and the
# maintainers' pointer, and without the Install section's line that makes the packages, which
# runs up to the section's first list.
/^## / {
  skip = $0 == "## Quick start" || $0 == "## Working on it"
  making_packages = $0 == "## Install"
  if (making_packages) {
    print
    print ""
    next
  }
}
making_packages && /^- / { making_packages = 0 }
!skip && !making_packages { print }
