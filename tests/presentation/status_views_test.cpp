// What the order status views build: the dealer site's addresses (every value travels
// whole), the months, and which addresses the second panel takes.
#include "presentation/status_views.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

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

// Every address encodes its values alike; the status pages check the list's and the detail's
// values as the server reads them, and the address shown without the password.
TEST(StatusViews, EveryQueryValueArrivesWholeWithoutAddingParameters) {
  const std::string server = "http://dealer.localhost:8080/edi/";
  const DealerLogin tricky{"100", "shop&pw=x", kPassword, "en"};
  const std::string login = StatusLoginAddress(server, tricky);
  EXPECT_EQ(login.rfind(server + "loginremote2.asp?", 0), 0u) << login;
  EXPECT_EQ(login.find('#'), std::string::npos) << "a fragment would cut the address short";
  auto params = QueryOf(login);
  EXPECT_EQ(params.size(), 4u);
  EXPECT_EQ(One(params, "pw"), kPassword);
  EXPECT_EQ(One(params, "dealercode"), "shop&pw=x");
}

TEST(StatusViews, MonthsMoveAcrossYearsAndBadOffsetsMoveNothing) {
  EXPECT_EQ(AddMonths({2026, 3}, -15), (StatusMonth{2024, 12}));
  EXPECT_EQ(AddMonths({2026, 11}, 26), (StatusMonth{2029, 1}));
  EXPECT_EQ(ParseMonthOffset(" -2 "), -2);  // as the page sends it
  for (const char* bad : {"x", "1x", "-", ""}) EXPECT_EQ(ParseMonthOffset(bad), 0) << bad;
}

TEST(StatusViews, ThePanelTakesBlankAndTheDealerServersOwnSiteOnly) {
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
