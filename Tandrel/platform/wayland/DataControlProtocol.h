#pragma once

#include <QByteArrayList>

#include <cstdint>
#include <memory>

struct wl_proxy;
struct wl_registry;
struct wl_seat;

// What a data-control device and its sources report, whichever protocol carries them. Called
// while the connection dispatches, on the thread that owns it.
class DataControlEvents
{
public:
    virtual ~DataControlEvents() = default;
    virtual void offerCreated(wl_proxy *offer) = 0;
    virtual void offerType(wl_proxy *offer, const char *mimeType) = 0;
    // offer is null when the selection is empty.
    virtual void selection(wl_proxy *offer) = 0;
    virtual void primarySelection(wl_proxy *offer) = 0;
    virtual void deviceFinished() = 0;
    // fd belongs to the receiver of the call.
    virtual void sourceSend(wl_proxy *source, const char *mimeType, int fd) = 0;
    virtual void sourceCancelled(wl_proxy *source) = 0;
};

// ext-data-control-v1 or zwlr-data-control-unstable-v1: the same requests and events under two
// names. Offers and sources are handed out as plain proxies; they belong to this binding's
// protocol.
class DataControlProtocol
{
public:
    virtual ~DataControlProtocol() = default;

    // How much a registry global's interface is preferred as the manager: 0 not a manager,
    // 1 the wlroots protocol, 2 the standard one, which compositors now offer instead.
    static int preference(const char *interface);
    // Binds the manager global name of the given interface (preference() > 0).
    static std::unique_ptr<DataControlProtocol> bind(wl_registry *registry, uint32_t name,
                                                     const char *interface, uint32_t version,
                                                     DataControlEvents &events);

    virtual const char *interfaceName() const = 0;
    virtual void createDevice(wl_seat *seat) = 0;
    // A new source offering types, listened to by the events object.
    virtual wl_proxy *createSource(const QByteArrayList &types) = 0;
    virtual void destroySource(wl_proxy *source) = 0;
    // Makes source the seat's selection.
    virtual void setSelection(wl_proxy *source) = 0;
    virtual void receive(wl_proxy *offer, const char *mimeType, int fd) = 0;
    virtual void destroyOffer(wl_proxy *offer) = 0;
};
