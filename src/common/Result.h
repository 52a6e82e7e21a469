// The outcome of a free function that can fail: its value, or why it failed in words a user can read.
// Objects with state say why through errorString() instead.
//
//   Result<QByteArray> read(const QString& path);
//   const auto bytes = read(path);
//   if (!bytes) return Failure{bytes.why()};
#pragma once
#include <QString>

#include <optional>
#include <utility>

namespace tonvera {

struct Failure {
    QString why;
};

template <typename T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_why(std::move(failure.why)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    // Empty when ok().
    const QString& why() const { return m_why; }

private:
    std::optional<T> m_value;
    QString m_why;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_ok(false), m_why(std::move(failure.why)) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString& why() const { return m_why; }

private:
    bool m_ok = true;
    QString m_why;
};

} // namespace tonvera
