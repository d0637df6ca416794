// Print tickets made for the validation tests: a ticket with any body under chosen prefixes, and
// the parameter initialiser that the filter stops.
#pragma once

#include <string>

namespace validationtest {

inline constexpr const char* kFramework = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr const char* kKeywords = "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";

// A ticket whose root declares the framework and keywords namespaces under the given prefixes.
inline std::string Ticket(const std::string& body, const std::string& framework = "psf", const std::string& keywords = "psk")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + framework + ":PrintTicket xmlns:" + framework + "=\"" + kFramework +
           "\" xmlns:" + keywords + "=\"" + kKeywords +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1\">" +
           body + "</" + framework + ":PrintTicket>";
}

// A parameter initialiser named `name`, under the framework prefix given.
inline std::string ParameterInit(const std::string& name, const std::string& value = "2", const std::string& framework = "psf")
{
    return "<" + framework + ":ParameterInit name=\"" + name + "\"><" + framework + ":Value xsi:type=\"xsd:integer\">" + value +
           "</" + framework + ":Value></" + framework + ":ParameterInit>";
}

// The ticket that the filter stops: it initialises the page copy count.
inline std::string PageCopyCountTicket(const std::string& copies = "3") { return Ticket(ParameterInit("psk:PageCopyCount", copies)); }

// A ticket that sets copies the way the filter lets pass: for the job.
inline std::string JobCopiesTicket()
{
    return Ticket(ParameterInit("psk:JobCopiesAllDocuments", "2") +
                  "<psf:Feature name=\"psk:PageOrientation\"><psf:Option name=\"psk:Portrait\"/></psf:Feature>");
}

}  // namespace validationtest
