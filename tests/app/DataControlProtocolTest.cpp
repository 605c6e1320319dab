/*
 * Compares the ext and wlr data-control interface tables message by message, and separately checks
 * their versions and the MIME types offered for a text and an image. The parameterized test gets
 * one pair of interfaces at a time, compares names and message counts, then hands requests and
 * events to expectSameMessages, which evens out the permitted differences through withoutSince and
 * wlrName. These tests open no Wayland connection; they read the tables and call one static
 * function.
 */
#include "platform/wayland/DataControlClient.h"

#include <QMimeData>

#include <wayland-client.h>

#include <gtest/gtest.h>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cctype>
#include <string>

// The two protocol descriptions are written by hand; the wlroots one is exercised against sway,
// the standard one has no compositor here. They must be the same messages, in the same order
// (the order is the opcode), with the same arguments, apart from the names and the "since" of
// the wlroots primary selection.
struct InterfacePair
{
    const wl_interface *ext;
    const wl_interface *wlr;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InterfacePair. Without it a failing case would be shown as raw bytes instead of the interface
// name.
void PrintTo(const InterfacePair &pair, std::ostream *os)
{
    *os << pair.ext->name;
}

class DataControlProtocolTest : public ::testing::TestWithParam<InterfacePair>
{
};

namespace {

// A signature may start with the version that introduced the message: "2?o" becomes "?o", while
// "?o" stays as it is.
std::string withoutSince(const char *signature)
{
    std::string s(signature);
    // The cast matters because isdigit is undefined for negative char values.
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.front())))
        s.erase(0, 1);
    return s;
}

// "ext_data_control_offer_v1" becomes "zwlr_data_control_offer_v1". Names without the prefix come
// back unchanged, so an interface that both protocols share compares equal to itself.
std::string wlrName(const char *extName)
{
    std::string name(extName);
    if (name.rfind("ext_", 0) == 0)
        return "zwlr_" + name.substr(4);
    return name;
}

// Both arrays must hold at least count messages. The ASSERT inside leaves only this function, so
// after a failure the caller still goes on to its next table.
void expectSameMessages(const wl_message *ext, const wl_message *wlr, int count)
{
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(ext[i].name, wlr[i].name) << "message " << i;
        EXPECT_EQ(withoutSince(ext[i].signature), withoutSince(wlr[i].signature)) << ext[i].name;
        // For "2?o" this gives "?o": two characters less one '?' make one argument to look up in
        // types.
        const std::string signature = withoutSince(ext[i].signature);
        // A '?' only marks the next argument as nullable: types has no entry for it.
        const size_t argumentCount =
            signature.size() - size_t(std::count(signature.begin(), signature.end(), '?'));
        for (size_t arg = 0; arg < argumentCount; ++arg) {
            const wl_interface *extType = ext[i].types[arg];
            const wl_interface *wlrType = wlr[i].types[arg];
            // An argument without an interface has a null type. Both sides must agree on that
            // before wlrType is dereferenced below.
            ASSERT_EQ(extType == nullptr, wlrType == nullptr) << ext[i].name << " arg " << arg;
            if (extType) {
                EXPECT_EQ(wlrName(extType->name), wlrType->name) << ext[i].name << " arg " << arg;
            }
        }
    }
}

} // namespace

TEST_P(DataControlProtocolTest, SameMessagesUnderTwoNames)
{
    const InterfacePair &pair = GetParam();
    EXPECT_EQ(wlrName(pair.ext->name), pair.wlr->name);
    // These two checks are fatal because expectSameMessages uses one count to index both arrays.
    ASSERT_EQ(pair.ext->method_count, pair.wlr->method_count);
    ASSERT_EQ(pair.ext->event_count, pair.wlr->event_count);
    expectSameMessages(pair.ext->methods, pair.wlr->methods, pair.ext->method_count);
    expectSameMessages(pair.ext->events, pair.wlr->events, pair.ext->event_count);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, DataControlProtocolTest,
                         ::testing::Values(InterfacePair{&ext_data_control_manager_v1_interface,
                                                         &zwlr_data_control_manager_v1_interface},
                                           InterfacePair{&ext_data_control_device_v1_interface,
                                                         &zwlr_data_control_device_v1_interface},
                                           InterfacePair{&ext_data_control_source_v1_interface,
                                                         &zwlr_data_control_source_v1_interface},
                                           InterfacePair{&ext_data_control_offer_v1_interface,
                                                         &zwlr_data_control_offer_v1_interface}));

TEST(DataControlProtocol, Versions)
{
    EXPECT_EQ(ext_data_control_manager_v1_interface.version, 1);
    EXPECT_EQ(ext_data_control_device_v1_interface.version, 1);
    EXPECT_EQ(zwlr_data_control_manager_v1_interface.version, 2);
    EXPECT_EQ(zwlr_data_control_device_v1_interface.version, 2);
    EXPECT_EQ(zwlr_data_control_source_v1_interface.version, 1);
    EXPECT_EQ(zwlr_data_control_offer_v1_interface.version, 1);
    // Only the wlroots primary selection came later.
    EXPECT_STREQ(zwlr_data_control_device_v1_interface.methods[2].signature, "2?o");
    // The index is the opcode, so moving a message breaks this check as well. The leading 2 is
    // what withoutSince removes before the comparison with the ext table.
    EXPECT_STREQ(zwlr_data_control_device_v1_interface.events[3].signature, "2?o");
}

TEST(DataControlClient, OfferedTypes)
{
    QMimeData text;
    text.setText(QStringLiteral("x"));
    // Plain text is offered under five names in exactly this order, while the image below is
    // offered only under its own type.
    EXPECT_EQ(DataControlClient::offeredTypes(text),
              (QByteArrayList{"text/plain", "text/plain;charset=utf-8", "UTF8_STRING", "STRING",
                              "TEXT"}));
    QMimeData image;
    image.setData(QStringLiteral("image/png"), "png");
    EXPECT_EQ(DataControlClient::offeredTypes(image), QByteArrayList{"image/png"});
}
