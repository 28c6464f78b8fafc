// The headless front-end: nothing is shown and no input arrives but what the script types.
// The machine stays deterministic: its clock moves only by what is charged, advanced or idled.
#include "frontends/common/front_end_registry.hpp"

namespace doslayer::frontends {
namespace {

class HeadlessFrontEnd final : public SessionFrontEnd {
 public:
  void open(pc::Machine& machine) override { machine.attach(this); }
  void close(pc::Machine& machine) noexcept override { machine.attach(nullptr); }
  void present(pc::Machine& /*machine*/) override {}
  void deliver_input(pc::Machine& /*machine*/) override {}
};

const FrontEndRegistration registration{
    FrontEndKind{"headless", "no display; the virtual clock moves only by what the program charges",
                 [] { return std::make_unique<HeadlessFrontEnd>(); }, false}};

}  // namespace
}  // namespace doslayer::frontends
