// The system registry as the library reaches it on Windows, inside a private
// registry of the test (RegistryFileScope maps the two roots to it): every
// query sees the registry as it is, values other than text are not text, a
// REG_EXPAND_SZ path means its expansion, and deleting takes the subkeys.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace vesk::test {
namespace {

using namespace vesk::platform;

TEST(WindowsRegistry, QueriesSetAndDelete) {
  TempDir dir;
  RegistryFileScope registry(dir, "REGEDIT4\n");
  const char* su = "Software\\Tavrix\\PelmoraSuperUser";
  EXPECT_FALSE(registryKeyExists(kLocalMachine, su));
  EXPECT_TRUE(registryDeleteKey(kLocalMachine, su));  // nothing to delete
  registry.write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Tavrix\\PelmoraSuperUser]\n");
  EXPECT_TRUE(registryKeyExists(kLocalMachine, su));
  EXPECT_TRUE(registryKeyExists(kLocalMachine, "software\\TAVRIX"));

  const std::string clsid = "CLSID\\{1CB4B4E3-EC74-11CF-8CC7-444553540000}\\InprocServer32";
  ASSERT_TRUE(registrySetValue(kClassesRoot, clsid, nullptr, "C:\\lib\\veskap32.dll"));
  ASSERT_TRUE(registrySetValue(kLocalMachine, "Software\\Tavrix", "Tavrix Path", "D:\\devices"));
  std::string value;
  ASSERT_TRUE(registryQueryValue(kClassesRoot, clsid, "", &value));
  EXPECT_EQ(value, "C:\\lib\\veskap32.dll");
  ASSERT_TRUE(registryQueryValue(kLocalMachine, "Software\\Tavrix", "tavrix path", &value));
  EXPECT_EQ(value, "D:\\devices");
  EXPECT_FALSE(registryQueryValue(kLocalMachine, "Software\\Tavrix", "Other", &value));

  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tavrix", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const DWORD number = 7;
  ::RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  const char expandable[] = "%VESK_TEST_ROOT%\\types";
  ::RegSetValueExA(key, "Expanded", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expandable), sizeof expandable);
  ::RegCloseKey(key);
  EXPECT_FALSE(registryQueryValue(kLocalMachine, "Software\\Tavrix", "Number", &value));
  setEnvVar("VESK_TEST_ROOT", "E:\\root");
  ASSERT_TRUE(registryQueryValue(kLocalMachine, "Software\\Tavrix", "Expanded", &value));
  EXPECT_EQ(value, "E:\\root\\types");
  unsetEnvVar("VESK_TEST_ROOT");

  EXPECT_TRUE(registryDeleteKey(kLocalMachine, "Software\\Tavrix"));
  EXPECT_FALSE(registryKeyExists(kLocalMachine, su));
  EXPECT_TRUE(registryKeyExists(kLocalMachine, "Software"));
  EXPECT_FALSE(registrySetValue(kLocalMachine, "Software\\\\Tavrix", "x", "y"));  // empty key name
  EXPECT_FALSE(registrySetValue(kLocalMachine, "Software\\Tavrix", "x", std::string("a\0b", 3)));
}

}  // namespace
}  // namespace vesk::test
