// A minimal expected-like type: failures that input or the network can cause are values.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace velqor {

// Wraps an error value so that Result<T, E> can be built from it even when T and E are the
// same type (Result<std::string, std::string>).
// The constructor is spelled out: parenthesised aggregate initialisation (P0960) is C++20, but
// clang 14 does not implement it.
template <class E>
struct Err {
  constexpr explicit Err(E error) : value(std::move(error)) {}
  E value;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : m_v(std::in_place_index<0>, value) {}  // NOLINT: implicit on purpose
  Result(T&& value) : m_v(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
  Result(Err<G> error) : m_v(std::in_place_index<1>, std::move(error.value)) {}  // NOLINT

  [[nodiscard]] bool ok() const noexcept { return m_v.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  [[nodiscard]] T& value() & {
    assert(ok());
    return std::get<0>(m_v);
  }
  [[nodiscard]] const T& value() const& {
    assert(ok());
    return std::get<0>(m_v);
  }
  [[nodiscard]] T&& value() && {
    assert(ok());
    return std::get<0>(std::move(m_v));
  }
  [[nodiscard]] E& error() & {
    assert(!ok());
    return std::get<1>(m_v);
  }
  [[nodiscard]] const E& error() const& {
    assert(!ok());
    return std::get<1>(m_v);
  }
  [[nodiscard]] E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(m_v));
  }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> m_v;
};

}  // namespace velqor
