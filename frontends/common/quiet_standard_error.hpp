// Standard error sent to /dev/null for a scope: the libraries SDL tries in turn (sound
// servers, display protocols) print their own complaints there, and the front-end says once
// what went wrong instead.
#pragma once

namespace doslayer::frontends {

class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

}  // namespace doslayer::frontends
