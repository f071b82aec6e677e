#pragma once

#include <utility>

// Declares a private member m_<name> with a getter <name>() returning a copy
// and a setter <setter>(value). The member's default follows the macro:
//     VALUE_FIELD(int, portNo, setPortNo) = 0;
#define VALUE_FIELD(Type, name, setter)                                                            \
public:                                                                                            \
    Type name() const                                                                              \
    {                                                                                              \
        return m_##name;                                                                           \
    }                                                                                              \
    void setter(Type value)                                                                        \
    {                                                                                              \
        m_##name = std::move(value);                                                               \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Type m_##name
