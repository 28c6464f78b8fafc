// Registers the window front-end as --frontend=window, with its options scale and aspect (or
// DOSLAYER_WINDOW_SCALE and DOSLAYER_WINDOW_ASPECT).
#include "frontends/common/front_end_registry.hpp"
#include "frontends/window/window_front_end.hpp"

namespace doslayer::frontends {
namespace {

const FrontEndRegistration registration{FrontEndKind{
    "window",
    "the adapter's picture, keyboard and mouse in a window, paced to real time",
    [] { return std::make_unique<window::WindowFrontEnd>(window::window_options()); },
    false,
    {{"scale",
      "1 to 16: the window's first size in multiples of the picture (default: the "
      "largest that fits nine tenths of the desktop)"},
     {"aspect", "native or 4:3: square pixels, or the picture stretched to a CRT's 4:3"}},
    [](const FrontEndOptions& given) {
      return std::make_unique<window::WindowFrontEnd>(window::window_options(given));
    },
    true}};

}  // namespace
}  // namespace doslayer::frontends
