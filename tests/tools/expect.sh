# The checks the readers' tests share: fail counts a failure and says what it was; expect
# compares a found value with the expected one. Sourced; the caller exits with $failures.
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect() {  # what, expected, actual
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
