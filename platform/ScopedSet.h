#pragma once
// Replaces a process-wide value of the suite (a hook, an option, a caption) for the life of the
// object and puts back the value it replaced when the object goes, however the scope is left:
// a test that fails half-way leaves the next test the state it found. The setter answers the
// value it replaces; a setter of several values answers them as a pair or tuple, and is given
// them back as its arguments. Scopes nest: each puts back what the one before it had installed.
// Same thread rules as the setter it is given.
//
//     platform::ScopedSet keepHelp(platform::setHelpHandler, recordingHandler);
//     nw::ScopedSet keepSleeper(nw::SetSleeper, fakeSleeper);

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform {

namespace detail {

template <typename T, typename = void> struct IsTupleLike : std::false_type
{
};
template <typename T>
struct IsTupleLike<T, std::void_t<decltype(std::tuple_size<T>::value)>> : std::true_type
{
};

} // namespace detail

class ScopedSet
{
public:
    template <typename Setter, typename... Values>
    explicit ScopedSet(Setter setter, Values &&...values)
    {
        using Previous = std::decay_t<std::invoke_result_t<Setter &, Values &&...>>;
        static_assert(!std::is_void_v<Previous>, "the setter must answer the value it replaces");
        Previous replaced = std::invoke(setter, std::forward<Values>(values)...);
        auto restore = [setter, previous = std::move(replaced)]() mutable {
            if constexpr (detail::IsTupleLike<Previous>::value)
                std::apply(setter, std::move(previous));
            else
                std::invoke(setter, std::move(previous));
        };
        // The value is in place already: if the scope cannot be made, it goes back at once.
        try {
            m_restore = restore;
        } catch (...) {
            restore();
            throw;
        }
    }
    ~ScopedSet() { m_restore(); }
    ScopedSet(const ScopedSet &) = delete;
    ScopedSet &operator=(const ScopedSet &) = delete;

private:
    std::function<void()> m_restore;
};

} // namespace platform
