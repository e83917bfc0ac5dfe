#pragma once

// Every text of the about window, in one place (UTF-8). The people, the school and the addresses
// are placeholders: the addresses use reserved example domains and an obvious example handle.
namespace AboutTexts {

inline constexpr const char* Date = "16.09.2018";

inline constexpr const char* DeveloperHeading = "Dasturchi:";
inline constexpr const char* DeveloperAbout =
    "Region X, District Y, School No.\u00A01, 9th grade pupil";
// Given name and surname, each on a line of its own.
inline constexpr const char* DeveloperName = "Dasturchi Ismi\nFamiliyasi";

inline constexpr const char* TeacherHeading = "O'qituvchi:";
inline constexpr const char* TeacherAbout =
    "Region X, District Y, School No.\u00A01, teacher of mathematics and informatics";
inline constexpr const char* TeacherName = "O'qituvchi Ismi\nFamiliyasi";

inline constexpr const char* EmailHeading = "e-mail:";
inline constexpr const char* Email = "info@school1.example.org";

inline constexpr const char* WebHeading = "Web-sayt";
inline constexpr const char* WebSite = "http://school1.example.org";
inline constexpr const char* WebSiteUrl = WebSite;

inline constexpr const char* TelegramHeading = "Telegram:";
inline constexpr const char* TelegramLink = "@example_handle";
inline constexpr const char* TelegramUrl = "https://t.me/example_handle";

} // namespace AboutTexts
