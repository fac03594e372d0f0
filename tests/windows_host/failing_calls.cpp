// Linked into a build of the program whose C runtime calls on standard input and output fail as
// the environment's DISTANCE_FAILING_CALL asks, since no stream that Wine sets up fails them so:
// "read", "write" or "close", then the errno and the _doserrno that the failed call leaves (0
// where it fails in the runtime alone, which leaves _doserrno as it was), or "write nothing" for
// writes that take no byte and tell no error. The linker hands this file the
// import table's entries of the three (--wrap), so that every call of the host comes here.

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <io.h>
#include <windows.h>

namespace {

using ReadCall = int(__cdecl*)(int, void*, unsigned int);
using WriteCall = int(__cdecl*)(int, const void*, unsigned int);
using CloseCall = int(__cdecl*)(int);

}  // namespace

// The entries as the linker names them; 32-bit Windows puts an underscore before each C name.
extern "C" {
extern const ReadCall real_read __asm__("___real__imp___read");
extern const WriteCall real_write __asm__("___real__imp___write");
extern const CloseCall real_close __asm__("___real__imp___close");
extern const ReadCall failing_read_entry __asm__("___wrap__imp___read");
extern const WriteCall failing_write_entry __asm__("___wrap__imp___write");
extern const CloseCall failing_close_entry __asm__("___wrap__imp___close");
}

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;

// _doserrno tells of the call that has just failed, and of no other: the runtime may leave any
// code there meanwhile, as here at the start and after each call that succeeds, wherever a
// failure is asked for. A failure of the runtime alone must not be told by it.
constexpr unsigned long stale_code = ERROR_FILE_NOT_FOUND;

struct Failure {
  std::string_view call;  // empty where none fails
  bool takes_nothing = false;
  int runtime_error = 0;
  unsigned long system_error = 0;
};

Failure failure_asked() noexcept {
  const char* const asked = std::getenv("DISTANCE_FAILING_CALL");
  if (asked == nullptr) {
    return {};
  }
  const std::string_view text(asked);
  Failure failure{text.substr(0, text.find(' '))};
  _doserrno = stale_code;
  if (text.ends_with(" nothing")) {
    failure.takes_nothing = true;
    return failure;
  }
  char* rest = nullptr;
  failure.runtime_error = static_cast<int>(std::strtol(asked + failure.call.size(), &rest, 10));
  failure.system_error = std::strtoul(rest, nullptr, 10);
  return failure;
}

const Failure failure = failure_asked();

template <typename Result>
Result leaving_a_stale_code(Result result) {
  if (!failure.call.empty()) {
    _doserrno = stale_code;
  }
  return result;
}

int fail() {
  if (failure.system_error != 0) {
    _doserrno = failure.system_error;
  }
  errno = failure.runtime_error;
  return -1;
}

int __cdecl failing_read(int descriptor, void* data, unsigned int size) {
  if (descriptor == standard_input && failure.call == "read") {
    return fail();
  }
  return leaving_a_stale_code(real_read(descriptor, data, size));
}

int __cdecl failing_write(int descriptor, const void* data, unsigned int size) {
  if (descriptor != standard_output || failure.call != "write") {
    return leaving_a_stale_code(real_write(descriptor, data, size));
  }
  if (!failure.takes_nothing) {
    return fail();
  }
  // A host that tried again for ever would end here, with a status that no run of it has.
  static int tries = 0;
  if (++tries > 1000) {
    std::_Exit(99);
  }
  return 0;
}

int __cdecl failing_close(int descriptor) {
  if (descriptor == standard_output && failure.call == "close") {
    return fail();
  }
  return leaving_a_stale_code(real_close(descriptor));
}

}  // namespace

const ReadCall failing_read_entry = failing_read;
const WriteCall failing_write_entry = failing_write;
const CloseCall failing_close_entry = failing_close;
