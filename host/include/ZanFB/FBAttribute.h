// Named attributes carried by a frame buffer: a name and a typed value that
// can always be read back as text.
#pragma once

#include <ZanExc/Api.h>

#include <memory>
#include <string>

namespace ZanFB {

class ZAN_API FBAttribute
{
  public:
    explicit FBAttribute(std::string name);
    virtual ~FBAttribute();

    virtual std::unique_ptr<FBAttribute> copy() const = 0;
    virtual std::unique_ptr<FBAttribute> copyWithPrefix(const std::string& prefix) const = 0;
    virtual std::string valueAsString() const = 0;
    virtual void* data() = 0;

    const std::string& name() const noexcept { return m_name; }

  protected:
    FBAttribute(const FBAttribute&) = default;
    FBAttribute& operator=(const FBAttribute&) = default;

  private:
    std::string m_name;
};

template <class T> class TypedFBAttribute final : public FBAttribute
{
  public:
    TypedFBAttribute(std::string name, T value)
        : FBAttribute(std::move(name)), m_value(std::move(value))
    {}

    std::unique_ptr<FBAttribute> copy() const override;
    std::unique_ptr<FBAttribute> copyWithPrefix(const std::string& prefix) const override;
    std::string valueAsString() const override;
    void* data() override { return &m_value; }

    T& value() noexcept { return m_value; }
    const T& value() const noexcept { return m_value; }

  private:
    T m_value;
};

// The attribute types the host library provides. valueAsString writes numbers
// independently of the process locale; a float in the shortest text that
// reads back to the same float ("0.1", "5600", "1e-07"). They are instantiated once,
// in the host library, so that modules and host agree on their identity.
extern template class ZAN_API TypedFBAttribute<std::string>;
extern template class ZAN_API TypedFBAttribute<int>;
extern template class ZAN_API TypedFBAttribute<float>;

} // namespace ZanFB
