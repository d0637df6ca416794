/*
 * Maps Windows language ids to the launcher's locale names and builds the user's own locale name.
 * LcidToLocaleName scans a fixed table of id and name pairs and falls back to "en_US".
 * GetUserLocaleName asks the system for the ISO language and country of the user's default
 * language id. It uses the table only when the country cannot be read.
 */
#include "localename.h"

#include "platform/win32/locale.h"

namespace {

struct IdName {
    DWORD id;
    const char* name;
};

// Names as the product has always used them (including "en_UK", "in" and "sr_YU").
constexpr IdName kNames[] = {
    {1025, "ar_SA"},  {1026, "bg_BG"},  {1027, "ca_AD"},  {1028, "zh_TW"},  {1029, "cs_CZ"},  {1030, "da_DK"},
    {1031, "de_DE"},  {1032, "el_GR"},  {1034, "es_ES"},  {1035, "fi_FI"},  {1036, "fr_FR"},  {1037, "he_IL"},
    {1038, "hu_HU"},  {1039, "is_IS"},  {1040, "it_IT"},  {1041, "ja_JP"},  {1042, "ko_KR"},  {1043, "nl_NL"},
    {1044, "no_NO"},  {1045, "pl_PL"},  {1046, "pt_BR"},  {1048, "ro_RO"},  {1049, "ru_RU"},  {1050, "hr_HR"},
    {1051, "sk_SK"},  {1052, "sq_AL"},  {1053, "sv_SE"},  {1054, "th_TH"},  {1055, "tr_TR"},  {1057, "in"},
    {1058, "uk_UA"},  {1059, "be_BY"},  {1060, "sl_SI"},  {1061, "et_EE"},  {1062, "lv_LV"},  {1063, "lt_LT"},
    {1066, "vi_VN"},  {1069, "eu_ES"},  {1078, "af_ZA"},  {1080, "fo_FO"},  {2052, "zh_CN"},  {2055, "de_CH"},
    {2057, "en_UK"},  {2058, "es_MX"},  {2060, "fr_BE"},  {2064, "it_CH"},  {2066, "ko_KR"},  {2067, "nl_BE"},
    {2068, "no_NO"},  {2070, "pt_PT"},  {2074, "sr_YU"},  {2077, "sv_FI"},  {3076, "zh_HK"},  {3079, "de_AT"},
    {3081, "en_AU"},  {3082, "es_ES"},  {3084, "fr_CA"},  {3098, "sr_YU"},  {4100, "zh_SG"},  {4103, "de_LU"},
    {4105, "en_CA"},  {4106, "es_GT"},  {4108, "fr_CH"},  {5127, "de_LI"},  {5129, "en_NZ"},  {5130, "es_CR"},
    {5132, "fr_LU"},  {6153, "en_IE"},  {6154, "es_PA"},  {7177, "en_ZA"},  {7178, "es_DO"},  {8201, "en_JM"},
    {8202, "es_VE"},  {9225, "en_JM"},  {9226, "es_CO"},  {10249, "en_BZ"}, {10250, "es_PE"}, {11273, "en_TT"},
    {11274, "es_AR"}, {12298, "es_EC"}, {13322, "es_CL"}, {14346, "es_UY"}, {15370, "es_PY"}, {16394, "es_BO"},
    {17418, "es_SV"}, {18442, "es_HN"}, {19466, "es_NI"}, {20490, "es_PR"},
};

}  // namespace

CStdStr LcidToLocaleName(DWORD languageId)
{
    // This is a linear scan where the first match wins. One name can stand for several ids (1044
    // and 2068 both give "no_NO"), so the table cannot be read backwards from name to id.
    for (const IdName& entry : kNames)
        if (entry.id == languageId) return entry.name;
    return "en_US";
}

CStdStr GetUserLocaleName()
{
    LANGID id = GetUserDefaultLangID();
    char country[20] = {};
    char language[20] = {};
    // Only the country lookup is checked. When it fails, the table's name for the id is used, so
    // any id still yields a name, "en_US" at worst.
    if (GetLocaleInfoA(id, LOCALE_SISO3166CTRYNAME, country, sizeof country) == 0) return LcidToLocaleName(id);
    GetLocaleInfoA(id, LOCALE_SISO639LANGNAME, language, sizeof language);
    CStdStr lower(language);
    CStdStr upper(country);
    CStdStr name;
    // Both parts have their case forced, so the system's "FR" and "fr" end up as "fr_FR" either
    // way.
    name.Format("%s_%s", lower.MakeLower(), upper.MakeUpper());
    return name;
}
