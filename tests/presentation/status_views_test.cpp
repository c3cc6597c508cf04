// What the order status views build: the dealer site's addresses (every value travels
// whole, the password never shows), the months, SetElement and the texts added to a dealer
// server's order list, and which addresses the second panel takes.
#include "presentation/status_views.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "support/resx.h"
#include "testing/temp_module.h"

namespace larkedi {
namespace {

constexpr const char* kPassword = "a&b#1+%";

// The query of `address` as a server reads it: split at "&", each value percent-decoded.
std::multimap<std::string, std::string> QueryOf(const std::string& address) {
  std::multimap<std::string, std::string> params;
  std::istringstream query(address.substr(address.find('?') + 1));
  for (std::string pair; std::getline(query, pair, '&');) {
    const std::size_t eq = pair.find('=');
    std::string value;
    for (std::size_t i = eq + 1; eq != std::string::npos && i < pair.size(); ++i) {
      if (pair[i] == '%' && i + 2 < pair.size()) {
        value += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        value += pair[i] == '+' ? ' ' : pair[i];
      }
    }
    params.emplace(pair.substr(0, eq), value);
  }
  return params;
}

std::string One(const std::multimap<std::string, std::string>& params, const std::string& key) {
  EXPECT_EQ(params.count(key), 1u) << key;
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

class StatusViewsTest : public ::testing::Test {
 protected:
  // The language texts are loaded, so a month name or message that is missing shows.
  void SetUp() override {
    module_.Restart();
    ASSERT_FALSE(Res("LBL December").empty());
  }

  testing::TempModule module_;
  DealerLogin login_{"100", "shop@lakeside.example", kPassword, "en"};
};

// (The address shown in messages, without the password, is checked with the status pages.)
TEST_F(StatusViewsTest, EveryQueryValueArrivesWholeWithoutAddingParameters) {
  const std::string server = "http://dealer.localhost:8080/edi/";
  DealerLogin tricky = login_;
  tricky.dealercode = "shop&pw=x";
  const std::string login = StatusLoginAddress(server, tricky);
  EXPECT_EQ(login.rfind(server + "loginremote2.asp?", 0), 0u) << login;
  EXPECT_EQ(login.find('#'), std::string::npos) << "a fragment would cut the address short";
  auto params = QueryOf(login);
  EXPECT_EQ(params.size(), 4u);
  EXPECT_EQ(One(params, "pw"), kPassword);
  EXPECT_EQ(One(params, "dealercode"), "shop&pw=x");

  params = QueryOf(StatusListAddress(server, tricky, StatusMonth{2026, 3}, "SEQUENCE+DESC", 2, 15));
  EXPECT_EQ(params.size(), 10u);
  EXPECT_EQ(One(params, "pw"), kPassword);
  EXPECT_EQ(One(params, "dealercode"), "shop&pw=x");
  EXPECT_EQ(One(params, "sort"), "SEQUENCE+DESC");

  params = QueryOf(StatusOrderAddress(server, "AB 12&x", "fr"));
  EXPECT_EQ(params.size(), 2u);
  EXPECT_EQ(One(params, "guid"), "AB 12&x");
}

TEST_F(StatusViewsTest, MonthsMoveAcrossYearsAndBadOffsetsMoveNothing) {
  EXPECT_EQ(AddMonths({2026, 12}, 1), (StatusMonth{2027, 1}));
  EXPECT_EQ(AddMonths({2026, 1}, -1), (StatusMonth{2025, 12}));
  EXPECT_EQ(AddMonths({2026, 3}, -15), (StatusMonth{2024, 12}));
  EXPECT_EQ(AddMonths({2026, 11}, 26), (StatusMonth{2029, 1}));
  EXPECT_EQ(ParseMonthOffset(" -2 "), -2);
  for (const char* bad : {"x", "1x", "-", ""}) EXPECT_EQ(ParseMonthOffset(bad), 0) << bad;
}

TEST_F(StatusViewsTest, SetElementReplacesCreatesAndRefusesASecondTopElement) {
  xml::Document data;
  ASSERT_TRUE(data.loadXML("<DATA><IMAGEPATH>old</IMAGEPATH><ORDER/></DATA>"));
  EXPECT_FALSE(SetElement(data, "DATA", 0, "IMAGEPATH", "/img/", true));
  EXPECT_EQ(data.selectNodes("/DATA/IMAGEPATH").length(), 1);
  EXPECT_EQ(data.selectSingleNode("/DATA/IMAGEPATH").text(), "/img/");

  // Missing levels are made; an index past the last one appends a new element of that level.
  xml::Document settings;
  ASSERT_TRUE(settings.loadXML("<SETTINGS><PARTNER/></SETTINGS>"));
  EXPECT_FALSE(SetElement(settings, "SETTINGS/DISPLAY", 0, "sort", "DATE+ASC", false));
  EXPECT_EQ(settings.selectSingleNode("/SETTINGS/DISPLAY/SORT").text(), "DATE+ASC");
  EXPECT_FALSE(SetElement(settings, "SETTINGS/DISPLAY", 1, "SORT", "second", false));
  EXPECT_EQ(settings.selectSingleNode("/SETTINGS/DISPLAY[2]/SORT").text(), "second");

  // A path on another root would need a second top-level element.
  const std::string before = settings.xml();
  EXPECT_EQ(SetElement(settings, "DATA", 0, "IMAGEPATH", "x", true).Description,
            Res("MSG OnlyOneTopElementAllowed"));
  EXPECT_EQ(settings.xml(), before);
  EXPECT_TRUE(SetElement(data, "DATA", 1, "X", "y", true)) << "index 1 of the root element";
}

TEST_F(StatusViewsTest, TheOrderListGetsTheMonthTextsOnceEach) {
  xml::Document list;
  ASSERT_TRUE(list.loadXML(
      "<DATA><CURRMONTHDISPLAY>stale</CURRMONTHDISPLAY><ORDER><SEQUENCE>7</SEQUENCE></ORDER>"
      "</DATA>"));
  ASSERT_FALSE(PrepareStatusList(list, {2026, 1}, "/"));
  EXPECT_NE(list.selectSingleNode("/DATA/PREVMONTHDISPLAY").text().find(Res("LBL December")),
            std::string::npos);
  EXPECT_NE(list.selectSingleNode("/DATA/PREVMONTHDISPLAY").text().find("2025"), std::string::npos);
  EXPECT_EQ(list.selectSingleNode("/DATA/NEXTMONTHDISPLAY").text(), FormatMonthYear({2026, 2}));
  EXPECT_EQ(list.selectNodes("/DATA/CURRMONTHDISPLAY").length(), 1);
  EXPECT_EQ(list.selectSingleNode("/DATA/CURRMONTHDISPLAY").text(), FormatMonthYear({2026, 1}));

  // (A page that is no order list is refused with the status pages.)
}

TEST_F(StatusViewsTest, ThePanelTakesBlankAndTheDealerServersOwnSiteOnly) {
  const std::string server = "http://dealer.localhost:8080/";
  EXPECT_TRUE(StatusPanelAllowed("about:blank", server));
  EXPECT_TRUE(StatusPanelAllowed("http://dealer.localhost:8080/loginremote2.asp?pw=x", server));
  EXPECT_TRUE(StatusPanelAllowed("HTTP://Dealer.LocalHost:8080/other/page", server));
  // Addresses that merely contain the server's name.
  EXPECT_FALSE(StatusPanelAllowed("http://evil.example/?dealer.localhost:8080", server));
  EXPECT_FALSE(StatusPanelAllowed("http://dealer.localhost.evil.example:8080/", server));
  EXPECT_FALSE(StatusPanelAllowed("http://dealer.localhost:8080@evil.example/", server));
  EXPECT_FALSE(StatusPanelAllowed("http://other.dealer.localhost:8080/", server));
  EXPECT_FALSE(StatusPanelAllowed("http://dealer.localhost:8081/", server));
  EXPECT_FALSE(StatusPanelAllowed("https://dealer.localhost:8080/", server));
  EXPECT_FALSE(StatusPanelAllowed("javascript:alert(1)//dealer.localhost:8080/", server));
  EXPECT_FALSE(StatusPanelAllowed("about:blank#x", server));
  // No dealer server: nothing but the blank page.
  EXPECT_FALSE(StatusPanelAllowed("http://dealer.localhost:8080/", ""));
  EXPECT_TRUE(StatusPanelAllowed("about:blank", ""));
}

}  // namespace
}  // namespace larkedi
