// Registry types, value kinds and access rights of the launcher's registry services.
#pragma once

#include "platform/com/hresult.h"

// Declares the handle type, value types, access rights and options of the registry services. HKEY
// points to RegistryHandle, which is only declared here, so the predefined roots can be fixed
// pointer values that no handle of the store ever takes.
struct RegistryHandle;
using HKEY = RegistryHandle*;
using REGSAM = DWORD;
using SECURITY_INFORMATION = DWORD;
using PSECURITY_DESCRIPTOR = void*;

// The predefined keys: values no handle of the store ever has.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003)))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000005)))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
// Read access is 0x19, which is KEY_QUERY_VALUE (0x1), KEY_ENUMERATE_SUB_KEYS (0x8) and KEY_NOTIFY
// (0x10) together, plus the 0x20000 bit that KEY_WRITE shares.
constexpr REGSAM KEY_READ = 0x20019;
// The low 0x6 is KEY_SET_VALUE (0x2) with KEY_CREATE_SUB_KEY (0x4).
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;
