# The Debian archive to make a machine from, for the scripts that make one with debootstrap or
# mmdebstrap.

# The Debian archive that apt's sources name, one-line and deb822 alike, whether or not apt has
# read its lists; the security archive is another one.
mirror_from_apt_sources() {
  local list=/etc/apt/sources.list parts=/etc/apt/sources.list.d/
  if command -v apt-config >/dev/null; then
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  fi
  {
    cat "${list}" "${parts}"*.list 2>/dev/null |
      awk '{ sub(/#.*/, "") } $1 == "deb" { i = 2; if ($i ~ /^\[/) while ($i !~ /\]$/) i++; else i--
             print $(i + 1) }'
    cat "${parts}"*.sources 2>/dev/null |
      awk 'function flush() { if (deb && enabled) print uris; deb = 0; enabled = 1; uris = "" }
           BEGIN { enabled = 1 }
           /^[ \t]*$/ { flush(); next }
           tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
           tolower($1) == "enabled:" { enabled = tolower($2) != "no" }
           tolower($1) == "uris:" { $1 = ""; uris = $0 }
           END { flush() }' | tr ' ' '\n'
  } | sed 's,/*$,,' | grep -E -m 1 '^(https?|ftp|file)://.*/debian$'
}

# debootstrap's own default, which its package sets for the distribution it comes from.
mirror_of_debootstrap() {
  sed -n 's/^DEF_MIRROR="\(.*\)"$/\1/p' "$(command -v debootstrap)" | head -n 1
}

# The archive of apt's sources, else debootstrap's default, which it says; fails if neither.
mirror_for_debootstrap() {
  local mirror
  mirror=$(mirror_from_apt_sources || true)
  if [[ -z "${mirror}" ]]; then
    mirror=$(mirror_of_debootstrap)
    [[ -n "${mirror}" ]] ||
      { echo "no Debian mirror: apt's sources name none, and debootstrap has no default" >&2; return 1; }
    echo "apt's sources name no Debian archive; debootstrap's default: ${mirror}" >&2
  fi
  echo "${mirror}"
}
