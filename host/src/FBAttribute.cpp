#include <ZanFB/FBAttribute.h>

#include <charconv>
#include <system_error>

namespace ZanFB {

FBAttribute::FBAttribute(std::string name) : m_name(std::move(name))
{}

FBAttribute::~FBAttribute() = default;

namespace {

// Numbers as text, independent of the process locale. Floats are written in
// the shortest form that reads back to the same float ("0.1", "5600",
// "1e-07"), so an attribute's text never loses or invents digits.
template <class Number> std::string numberText(Number value)
{
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    if (written.ec != std::errc()) {
        return std::string();
    }
    return std::string(text, written.ptr);
}

std::string valueText(const std::string& value)
{
    return value;
}
std::string valueText(int value)
{
    return numberText(value);
}
std::string valueText(float value)
{
    return numberText(value);
}

} // namespace

template <class T> std::unique_ptr<FBAttribute> TypedFBAttribute<T>::copy() const
{
    return std::make_unique<TypedFBAttribute<T>>(name(), m_value);
}

template <class T>
std::unique_ptr<FBAttribute> TypedFBAttribute<T>::copyWithPrefix(const std::string& prefix) const
{
    return std::make_unique<TypedFBAttribute<T>>(prefix + name(), m_value);
}

template <class T> std::string TypedFBAttribute<T>::valueAsString() const
{
    return valueText(m_value);
}

template class TypedFBAttribute<std::string>;
template class TypedFBAttribute<int>;
template class TypedFBAttribute<float>;

} // namespace ZanFB
