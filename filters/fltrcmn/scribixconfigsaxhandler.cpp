/*
 * Collects the logger configuration from the SAX events of an XML document. startElement moves a
 * small state machine by element name and passes each attribute to HandleAttribute.
 * HandleAttribute stores the dllpath, classid and intid of logger_id, and marks a component_config
 * whose component_name equals the name given to SetComponentName. characters collects the text of
 * config_str elements: into the component's string while that mark holds, otherwise into the
 * default string. After the parse the getters copy each value out, answering S_FALSE or E_FAIL
 * when it stayed empty, so SetComponentName has to come before the parse for the match to work.
 */
#include "scribixconfigsaxhandler.h"

#include <string>

namespace {

// Element and attribute names match by their whole qualified name, case-sensitively.
bool NameIs(const WCHAR* name, int length, std::u16string_view expected)
{
    // A null name or negative length never matches, and "ns:logger_config" does not match
    // "logger_config", because the whole qName is compared.
    return name != nullptr && length >= 0 && std::u16string_view(name, static_cast<size_t>(length)) == expected;
}

// Messages go only to the debugger output.
void Debug(const char* text) { OutputDebugStringA(text); }

// The two overloads let GetValue read both kinds of string the class holds through one template.
const WCHAR* TextOf(const CHeapWString& text) { return text.GetString(); }
const WCHAR* TextOf(const std::u16string& text) { return text.c_str(); }

// Example: ("characters", true) writes "[EXCEPTION] -- ScribixConfigSaxHandler::characters
// encountered an HRESULT exception"; the CXDException catches also pass true.
void ReportFailure(const char* method, bool hresultFailure)
{
    std::string text = std::string("\n\n[EXCEPTION] -- ScribixConfigSaxHandler::") + method
                       + (hresultFailure ? " encountered an HRESULT exception\n\n" : " encountered an unexpected exception\n\n");
    Debug(text.c_str());
}

}  // namespace

ScribixConfigSaxHandler::ScribixConfigSaxHandler()
{
    // The three strings start empty; the two ids start without a buffer.
    _dllPath = u"";
}

// Unlike SaxHandlerBase, this handler keeps its own reference count and interface lookup, with no
// logging.
HRESULT ScribixConfigSaxHandler::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXContentHandler)) {
        *ppv = static_cast<ISAXContentHandler*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The count starts at 1 from the field initializer, so the creator holds the first reference.
ULONG ScribixConfigSaxHandler::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&_refCount)); }

ULONG ScribixConfigSaxHandler::Release()
{
    LONG count = InterlockedDecrement(&_refCount);
    // The decremented count is returned from the local, so nothing is read from the object after
    // it is deleted.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT ScribixConfigSaxHandler::startElement(const WCHAR*, int, const WCHAR*, int, const WCHAR* qName, int qNameLength,
                                              ISAXAttributes* attributes)
{
    try {
        // These checks come before any state change, so an event with a null qName or null
        // attributes leaves the state as it was.
        if (qName == nullptr) {
            Debug("[ERROR] -- startElement pwchQName parameter was NULL\n");
            return E_POINTER;
        }
        if (attributes == nullptr) {
            Debug("[ERROR] -- startElement pAttributes parameter was NULL\n");
            return E_POINTER;
        }
        // Element names not listed here leave _state and _collectText as they are, so text inside
        // an unknown child of config_str is still collected.
        if (NameIs(qName, qNameLength, u"logger_config")) {
            _state = InLoggerConfig;
            _collectText = false;
        } else if (NameIs(qName, qNameLength, u"default_config")) {
            _state = AtDefaultConfig;
            _collectText = false;
            // Clearing the match at default_config sends the config_str text under it to the
            // default string.
            _matched = false;
        } else if (NameIs(qName, qNameLength, u"component_config")) {
            _state = AtComponentConfig;
            _collectText = false;
        } else if (NameIs(qName, qNameLength, u"config_str")) {
            _state = AtConfigStr;
            // Only config_str turns collection on, and only its endElement turns it off.
            _collectText = true;
        } else if (NameIs(qName, qNameLength, u"logger_id")) {
            _state = AtLoggerId;
            _collectText = false;
        }

        int count = 0;
        HRESULT hr = attributes->getLength(&count);
        if (FAILED(hr)) {
            Debug("[ERROR] -- Unable to get length of pAttributes\n");
            return hr;
        }
        // Attributes are handled in document order, so a later attribute of the same name
        // overwrites the value stored from an earlier one.
        for (int i = 0; i < count; ++i) {
            const WCHAR* name = nullptr;
            int nameLength = 0;
            hr = attributes->getQName(i, &name, &nameLength);
            if (FAILED(hr)) {
                Debug("[ERROR] -- pAttributes call to getName failed\n");
                return hr;
            }
            const WCHAR* value = nullptr;
            int valueLength = 0;
            hr = attributes->getValue(i, &value, &valueLength);
            if (FAILED(hr)) {
                Debug("[ERROR] -- pAttributes call to getValue failed\n");
                return hr;
            }
            // An attribute in the wrong place is reported and otherwise ignored.
            HandleAttribute(name, nameLength, value, valueLength);
        }
        return S_OK;
    } catch (HRESULT hr) {
        ReportFailure("startElement", true);
        return hr;
    } catch (const CXDException& e) {
        ReportFailure("startElement", true);
        return e.GetHResult();
    } catch (...) {
        ReportFailure("startElement", false);
        return E_UNEXPECTED;
    }
}

HRESULT ScribixConfigSaxHandler::HandleAttribute(const WCHAR* name, int nameLength, const WCHAR* value, int valueLength)
{
    try {
        // A null value or a non-positive length is stored as an empty string rather than failing.
        size_t length = value != nullptr && valueLength > 0 ? static_cast<size_t>(valueLength) : 0;
        const WCHAR* text = value != nullptr ? value : u"";
        // Only logger_id carries the library attributes; any other attribute there is ignored with
        // S_OK.
        if (_state == AtLoggerId) {
            if (NameIs(name, nameLength, u"dllpath")) {
                _dllPath.Assign(text, length);
            } else if (NameIs(name, nameLength, u"classid")) {
                _classIdStr.Assign(text, length);
            } else if (NameIs(name, nameLength, u"intid")) {
                _interfaceIdStr.Assign(text, length);
            }
            return S_OK;
        }
        if (_state == AtComponentConfig) {
            if (NameIs(name, nameLength, u"component_name")) {
                CHeapWString given;
                given.Assign(text, length);
                // Once set, _matched stays true until the component_config ends or a
                // default_config begins.
                if (given.Equals(_componentName)) _matched = true;
            }
            return S_OK;
        }
        // Attributes under any other state, such as on logger_config or config_str, come here: the
        // failure is reported and E_UNEXPECTED returned, which startElement does not check.
        throw HRESULT(E_UNEXPECTED);
    } catch (...) {
        ReportFailure("HandleAttribute", true);
        return E_UNEXPECTED;
    }
}

HRESULT ScribixConfigSaxHandler::characters(const WCHAR* chars, int length)
{
    try {
        // Text outside config_str and empty or null pieces are skipped; the pieces of one
        // element's text are appended in the order they arrive.
        if (_collectText && chars != nullptr && length > 0) {
            // Up to the first terminator, as a copy into a heap string would take it.
            const std::u16string_view piece(chars, static_cast<size_t>(length));
            (_matched ? _myConfigStr : _defConfigStr).append(piece.substr(0, piece.find(u'\0')));
        }
        return S_OK;
    } catch (const CXDException& e) {
        ReportFailure("characters", true);
        return e.GetHResult();
    } catch (HRESULT hr) {
        ReportFailure("characters", true);
        return hr;
    } catch (...) {
        ReportFailure("characters", false);
        return E_UNEXPECTED;
    }
}

HRESULT ScribixConfigSaxHandler::endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR* qName, int qNameLength)
{
    try {
        // Ending config_str only stops collecting; the state stays AtConfigStr until another
        // listed element starts.
        if (NameIs(qName, qNameLength, u"config_str")) {
            _collectText = false;
        } else if (NameIs(qName, qNameLength, u"component_config")) {
            // Ending component_config clears the match, so a config_str that comes later outside a
            // matching component goes to the default string.
            _state = AtComponentConfig;
            _matched = false;
        }
        return S_OK;
    } catch (...) {
        ReportFailure("endElement", false);
        return E_UNEXPECTED;
    }
}

HRESULT ScribixConfigSaxHandler::SetComponentName(const WCHAR* name)
{
    try {
        // A null name is kept as empty, which matches only an empty component_name attribute.
        _componentName = name != nullptr ? name : u"";
        return S_OK;
    } catch (...) {
        Debug("\n\n[EXCEPTION] -- ScribixConfigSaxHandler::SetComponentName encountered an unexpected exception\n\n");
        return E_UNEXPECTED;
    }
}

template <typename Text>
HRESULT ScribixConfigSaxHandler::GetValue(const Text& value, CHeapWString& out, HRESULT whenEmpty, const char* getterName)
{
    try {
        const WCHAR* text = TextOf(value);
        // An empty value answers whenEmpty and leaves out as the caller had it.
        if (text[0] == 0) return whenEmpty;
        out = text;
        return S_OK;
    } catch (const CXDException& e) {
        // A failing copy into out becomes the HRESULT it carries rather than escaping to the
        // caller.
        return e.GetHResult();
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        std::string text = std::string("\n\n[EXCEPTION] -- ScribixConfigSaxHandler::") + getterName
                           + " encountered an unexpected exception\n\n";
        Debug(text.c_str());
        return E_UNEXPECTED;
    }
}

HRESULT ScribixConfigSaxHandler::GetDllPath(CHeapWString& out) { return GetValue(_dllPath, out, S_FALSE, "GetDllPath"); }
HRESULT ScribixConfigSaxHandler::GetDefConfigStr(CHeapWString& out)
{
    return GetValue(_defConfigStr, out, S_FALSE, "GetDefConfigStr");
}
HRESULT ScribixConfigSaxHandler::GetMyConfigStr(CHeapWString& out) { return GetValue(_myConfigStr, out, S_FALSE, "GetMyConfigStr"); }
// E_FAIL makes ParseConfigContent fail as a whole, while the S_FALSE of the three getters above
// lets parsing succeed without that value.
HRESULT ScribixConfigSaxHandler::GetClassIDStr(CHeapWString& out) { return GetValue(_classIdStr, out, E_FAIL, "GetClassIDStr"); }
HRESULT ScribixConfigSaxHandler::GetInterfaceIDStr(CHeapWString& out)
{
    return GetValue(_interfaceIdStr, out, E_FAIL, "GetInterfaceIDStr");
}
