#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace Ostra {

// The binary message protocol.
class OstraBinary {};

// Makes the framework's messages; knows the protocol they use by default.
class OstraMsgFactory : public boost::intrusive_ref_counter<OstraMsgFactory, boost::thread_unsafe_counter> {
  public:
    static void setDefaultProtocol(std::type_info const& protocol);
    // typeid(void) until a protocol was set.
    static std::type_index defaultProtocol();
};

using OstraMsgFactorySP = boost::intrusive_ptr<OstraMsgFactory>;

class OstraMessage {
  public:
    // The factory messages are made by; an empty pointer releases it.
    static void setFactory(OstraMsgFactorySP factory);
    static OstraMsgFactorySP const& factory();
};

// Message names and their numbers.
using OstraMsgVocabulary = std::map<std::string, int>;
OstraMsgVocabulary& getMsgVocabulary();

}  // namespace Ostra
