/*
 * Checks that a receive record with port 777 is converted to protocol 2 and port 0.
 */
#include <gtest/gtest.h>

#include "records/GetMail.h"
#include "records/SendMail.h"

using Varnok::GetMail;
using Varnok::SendMail;

TEST(ReceiveSummary, Port777BecomesEwsOnDefaultPort) {
    GetMail::MailServerParamsGet r;
    r.Server = "mx";
    r.Port = 777;
    r.Murkse_Protokoll_ExchangeWebService_dran();
    EXPECT_EQ(r.Protocol, 2);
    EXPECT_EQ(r.Port, 0);
}
