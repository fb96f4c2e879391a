/*
 * Expands the header's two setting macros into constant arrays, from which each call builds a
 * fresh list that its caller owns.
 */
#include "engine/system/SettingTable.h"

namespace Setting {
namespace {

#define LUMENFEED_LIST_SETTING(entry, section, name, defaultValue) entry,
constexpr SettingEntry kTable[] {LUMENFEED_SETTING_TABLE(LUMENFEED_LIST_SETTING, LUMENFEED_LIST_SETTING)};
constexpr SettingEntry kMapValues[] {LUMENFEED_MAP_SETTING_TABLE(LUMENFEED_LIST_SETTING, LUMENFEED_LIST_SETTING)};
#undef LUMENFEED_LIST_SETTING

} // namespace
} // namespace Setting

std::vector<SettingEntry> SharedSettings()
{
    std::vector<SettingEntry> entries(std::begin(Setting::kTable), std::end(Setting::kTable));
    for (std::size_t n = 0; n < Setting::kMapCount; ++n) {
        // The visit hands MapSetting the concrete type; it fills the empty section of a copy: n =
        // 2 gives RSSMap\Map2.
        for (const SettingEntry& value : Setting::kMapValues)
            entries.push_back(std::visit([n](const auto& setting) -> SettingEntry { return MapSetting(setting, n); }, value));
    }
    return entries;
}
