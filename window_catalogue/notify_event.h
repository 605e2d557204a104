// A bound method that can be compared: the object and the routine together,
// so that subscribing twice, or unsubscribing, can find an equal callback.
// (std::function cannot be compared.)
#pragma once

namespace unitWindowFinder {

class TWindowFinder;

struct TNotifyEvent {
    void* object = nullptr;
    void (*routine)(void* anObject, TWindowFinder& aSender) = nullptr;

    void operator()(TWindowFinder& aSender) const { routine(object, aSender); }
    bool operator==(const TNotifyEvent&) const = default;
};

namespace detail {
template <auto Method, class T>
struct NotifyTrampoline {
    static void call(void* anObject, TWindowFinder& aSender) {
        (static_cast<T*>(anObject)->*Method)(aSender);
    }
};
}  // namespace detail

// bindNotify<&TForm::onWindowsLoaded>(form): the method bound to the object.
template <auto Method, class T>
TNotifyEvent bindNotify(T& anObject) {
    return TNotifyEvent{&anObject, &detail::NotifyTrampoline<Method, T>::call};
}

}  // namespace unitWindowFinder
