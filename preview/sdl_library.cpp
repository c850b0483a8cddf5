#include "preview/sdl_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace gtia {
namespace {

// The loaded library, and its functions or the reason they cannot be had.
class SdlLibrary {
 public:
  SdlLibrary() {
    const char* named = std::getenv(SdlLibraryVariable);
    const char* name = named != nullptr && *named != '\0' ? named : SdlLibraryName;
    // RTLD_NODELETE: SDL is never shut down (see PictureWindow's destructor), so its code and
    // data must stay mapped after the handle is closed at the process end; LeakSanitizer, which
    // looks after that, would otherwise find SDL's buffers unreferenced and of no known origin.
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) {
      failure_ = Failed();
      return;
    }
#define GTIA_SDL_LOOK_UP(function) \
  if (!LookUp("SDL_" #function, functions_.function)) return;
    GTIA_SDL_FUNCTIONS(GTIA_SDL_LOOK_UP)
#undef GTIA_SDL_LOOK_UP
  }
  ~SdlLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;

  Result<const SdlFunctions*> Functions() const {
    if (failure_) return *failure_;
    return &functions_;
  }

 private:
  // The loader's reason: "NAME: cannot open shared object file: ..." or "PATH: undefined symbol: SDL_...".
  static Error Failed() {
    const char* reason = ::dlerror();
    return Fail(std::string("SDL2 could not be loaded (") + (reason != nullptr ? reason : "no reason given") + ")");
  }

  template <typename Function>
  bool LookUp(const char* name, Function& function) {
    ::dlerror();  // so that a failure reports this look-up's reason
    void* found = ::dlsym(handle_, name);
    if (found == nullptr) {
      failure_ = Failed();
      return false;
    }
    function = reinterpret_cast<Function>(found);
    return true;
  }

  void* handle_ = nullptr;
  SdlFunctions functions_;
  std::optional<Error> failure_;
};

}  // namespace

Result<const SdlFunctions*> LoadSdl() {
  static const SdlLibrary library;
  return library.Functions();
}

}  // namespace gtia
