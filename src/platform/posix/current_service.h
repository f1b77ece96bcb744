// The implementation of a service group that the program uses now: the host's, unless a test
// installed another. Each group keeps one beside its host implementation and hands it out
// through a pair of functions:
//
//   HostClock hostClock;
//   CurrentService<ClockService> currentClock(hostClock);
//   ClockService& Clock() { return currentClock.Get(); }
//   void SetClockService(ClockService* clock) { currentClock.Set(clock); }
//
// Set(nullptr) puts the host's implementation back, which is how a test hands the service on.
#pragma once

namespace rostram {

template <typename Service>
class CurrentService {
 public:
  explicit constexpr CurrentService(Service& host) : host_(host), current_(&host) {}

  Service& Get() const { return *current_; }
  void Set(Service* service) { current_ = service != nullptr ? service : &host_; }

 private:
  Service& host_;
  Service* current_;
};

}  // namespace rostram
