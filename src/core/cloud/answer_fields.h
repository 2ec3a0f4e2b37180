#pragma once

#include <QString>

// A field of a backend answer as text: a string as it is, another value in its JSON form, nothing
// for a missing or null field or an answer that is not an object. For nlohmann's json and
// ordered_json alike.
template <class Json>
QString textOf(const Json &object, const char *key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->template get<std::string>());
    return QString::fromStdString(it->dump());
}
