# Sourced by the shell tests: a scratch folder that goes at exit, and failures that are told and
# counted, so that a test names every fault it finds before it fails.
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
failures=0

fail() {
  echo "  FAILED: $*"
  failures=$((failures + 1))
}

# Ends the test: with the count where anything failed, else with SUMMARY.
finish() {
  if ((failures)); then
    echo "${failures} failure(s)"
    exit 1
  fi
  echo "$1"
}
