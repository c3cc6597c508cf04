// The second panel showing another site: only addresses on the site given are taken, and
// the page that frames the site lets its frame go nowhere else.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "platform/ui/window_fixture.h"
#include "testing/temp_module.h"

namespace larkedi::ui {
namespace {

using testing::Fetch;
using testing::FetchResult;

TEST(SiteOfAddressTest, SchemeHostAndPortOfWebAddressesOnly) {
  EXPECT_EQ(SiteOfAddress("http://Dealer.Localhost:8080/a?b#c"), "http://dealer.localhost:8080");
  EXPECT_EQ(SiteOfAddress("http://dealer.x?q=1"), "http://dealer.x");
  EXPECT_EQ(SiteOfAddress("http://[::1]:80/"), "http://[::1]:80");
  EXPECT_EQ(SiteOfAddress("https://dealer.x"), "https://dealer.x");
  for (const char* address :
       {"about:blank", "javascript:alert(1)//http://dealer.x", "file:///etc/passwd",
        "http://user:pw@dealer.x/", "http://dealer.x\\@evil.example/", "http:///path",
        "http://dealer.x:/", "dealer.x"}) {
    EXPECT_EQ(SiteOfAddress(address), "") << address;
  }
}

class WindowPanelTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowOptions options;
    options.html_dir = module_.path("html");
    StartServer(options);
  }
  std::string PanelAddress() {
    return server_->WindowModel().GetElementById("panel").getAttribute("data-address");
  }

  testing::TempModule module_;
};

TEST_F(WindowPanelTest, ThePanelFramesTheSiteAndNothingElse) {
  const std::string site = "http://dealer.localhost:8123/";
  const std::string address = "http://dealer.localhost:8123/loginremote2.asp?pw=a%26b&x=\"<y>";
  ASSERT_TRUE(server_->ShowSitePanel(address, site));
  HtmlElement panel = server_->WindowModel().GetElementById("panel");
  EXPECT_FALSE(panel.hasAttribute("hidden"));
  // The panel shows a page of the window, not the site itself.
  const std::string wrapper = PanelAddress();
  ASSERT_EQ(wrapper.rfind(base_ + "/panel/", 0), 0u) << wrapper;
  EXPECT_EQ(wrapper.find("dealer"), std::string::npos) << "the address stays out of the page";

  FetchResult page = Get(wrapper);
  ASSERT_EQ(page.status, 200);
  const std::string policy = page.Header("Content-Security-Policy");
  EXPECT_NE(policy.find("frame-src http://dealer.localhost:8123;"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("'self'"), policy.find("frame-ancestors 'self'") + 16) << policy;
  EXPECT_EQ(policy.find("http:;"), std::string::npos) << policy;
  EXPECT_NE(page.body.find("src=\"http://dealer.localhost:8123/loginremote2.asp?pw=a%26b&amp;"
                           "x=&quot;&lt;y&gt;\""),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("sandbox=\""), std::string::npos);
  // One policy header only: a second one would be enforced as well.
  EXPECT_EQ(std::count_if(page.headers.begin(), page.headers.end(),
                          [](const std::string& h) {
                            return strncasecmp(h.c_str(), "Content-Security-Policy:", 24) == 0;
                          }),
            1);
  // Without the window's cookie the page is not served.
  EXPECT_EQ(Fetch(wrapper).status, 403);

  // The window page itself frames only its own pages.
  FetchResult window = Get("/");
  EXPECT_NE(window.Header("Content-Security-Policy").find("frame-src 'self';"), std::string::npos);

  // A newer panel page replaces the old one.
  ASSERT_TRUE(server_->ShowSitePanel(site + "xmlorderlist.asp", site));
  EXPECT_NE(PanelAddress(), wrapper);
  EXPECT_EQ(Get(wrapper).status, 404);
  EXPECT_EQ(Get(PanelAddress()).status, 200);
}

TEST_F(WindowPanelTest, AnAddressOffTheSiteIsRefused) {
  const std::string site = "http://dealer.localhost:8123/";
  server_->HidePanel();
  EXPECT_FALSE(server_->ShowSitePanel("http://evil.example/?dealer.localhost:8123", site));
  EXPECT_FALSE(server_->ShowSitePanel("http://dealer.localhost:8124/", site));
  EXPECT_FALSE(server_->ShowSitePanel("http://dealer.localhost:8123@evil.example/", site));
  EXPECT_FALSE(server_->ShowSitePanel("javascript:alert(1)", site));
  EXPECT_FALSE(server_->ShowSitePanel("http://dealer.localhost:8123/", "about:blank"));
  EXPECT_TRUE(server_->WindowModel().GetElementById("panel").hasAttribute("hidden"));
  EXPECT_EQ(Get("/panel/1").status, 404);
}

}  // namespace
}  // namespace larkedi::ui
