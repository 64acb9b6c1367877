/*
 * Renders decoded documents as JSON and alerts as tab-separated text. Both writeRecord overloads
 * enter one recursive template, which picks a branch at compile time from each member's type and
 * descends through optionals, lists, maps and records. The schema's field descriptions supply the
 * keys and the order, so a record needs no rendering code of its own.
 */
#include "render.h"

#include <map>
#include <optional>
#include <type_traits>

#include "api/schema.h"

namespace korvane::inspect {

namespace {

// One member or element as read: counts as integers, flags as booleans, raw members as the JSON
// they hold, absent optionals as null, maps in the byte order of their keys (std::map's order).
template <api::schema::As as, class T>
void writeValue(JsonWriter& json, const T& value) {
  if constexpr (std::is_same_v<T, double>) {
    json.number(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // The type alone cannot tell text from stored JSON, as both are std::string, so the schema's
    // tag decides. Raw text goes out without quoting.
    if constexpr (as == api::schema::As::Raw) {
      json.raw(value);
    } else {
      json.string(value);
    }
  } else if constexpr (std::is_same_v<T, api::FlexCount>) {
    json.integer(value.value);
  } else if constexpr (std::is_same_v<T, api::FlexBool>) {
    json.boolean(value.value);
  } else if constexpr (std::is_same_v<T, api::EquityPoint>) {
    json.beginArray();
    for (double number : value) json.number(number);
    json.endArray();
  } else if constexpr (api::schema::isOptional<T>::value) {
    if (value) {
      // The tag is passed down unchanged, so a raw string inside an optional, list or map is still
      // written raw.
      writeValue<as>(json, *value);
    } else {
      json.null();
    }
  } else if constexpr (api::schema::isList<T>::value) {
    json.beginArray();
    for (const auto& element : value) writeValue<as>(json, element);
    json.endArray();
  } else if constexpr (api::schema::isMap<T>::value) {
    json.beginObject();
    for (const auto& [key, entry] : value) {
      json.key(key);
      writeValue<as>(json, entry);
    }
    json.endObject();
  } else {
    // The condition depends on T, so the build stops only when a member of an unhandled type is
    // actually instantiated.
    static_assert(api::schema::isRecord<T>, "a member type the inspector does not know");
    json.beginObject();
    api::schema::forEachField<T>([&](const auto& field) {
      using Field = std::remove_cvref_t<decltype(field)>;
      json.key(field.name);
      // The tag is read from the field's type because a template argument must be a constant,
      // which the function parameter is not.
      writeValue<Field::as>(json, value.*(field.member));
    });
    json.endObject();
  }
}

}  // namespace

void writeRecord(JsonWriter& json, const api::OpsData& ops) { writeValue<api::schema::As::Plain>(json, ops); }

void writeRecord(JsonWriter& json, const api::PaperState& paper) { writeValue<api::schema::As::Plain>(json, paper); }

std::string alertLines(const std::vector<OpsAlert>& alerts) {
  std::string out;
  for (const auto& alert : alerts) {
    // A braced list needs one element type, hence the explicit views. Each of these four fields is
    // followed by a tab and the detail by a newline.
    for (const std::string_view field : {Label(alert.Severity), std::string_view(alert.Code),
                                         std::string_view(alert.Scope), std::string_view(alert.Title)}) {
      out.append(field);
      out.push_back('\t');
    }
    out.append(alert.Detail);
    out.push_back('\n');
  }
  return out;
}

}  // namespace korvane::inspect
