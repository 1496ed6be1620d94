// Raised by readers and writers of image and movie files.
#pragma once

#include <ZanExc/Exception.h>

namespace ZanFB {

class ZAN_API IOException : public ZanExc::Exception
{
  public:
    using ZanExc::Exception::Exception;
    ~IOException() override;
};

} // namespace ZanFB
