#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "talvex_engine.h"

namespace talvex {

// A plug-in call that failed: the interface is missing, the plug-in answered with an error, or it did not
// answer in time. what() is the reason as the plug-in or the channel put it.
class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The application's side of the plug-in interfaces the host registered with the engine.
namespace plugin_channel {

// Set by the entry from the engine's context (copied); nullptr (the default, e.g. in tests) means no plug-ins.
void bind(const TalvexAppContext* context);
bool isBound();
// Whether the host published an interface of that name.
bool hasInterface(const QString& interfaceName);

inline constexpr std::chrono::milliseconds defaultTimeout{15000};

// Calls `method` of a published interface with JSON arguments and returns its JSON result.
// Throws PluginError when the interface is missing, the call fails or no answer comes within `timeout`.
QCoro::Task<nlohmann::json> invoke(QString interfaceName, QString method,
                                   nlohmann::json args = nlohmann::json::object(),
                                   std::chrono::milliseconds timeout = defaultTimeout);

}  // namespace plugin_channel
}  // namespace talvex
