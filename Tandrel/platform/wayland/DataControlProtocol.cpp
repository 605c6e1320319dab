/*
 * Lets one client speak either of two near-identical data-control protocols, ext and wlr. ExtApi
 * and WlrApi give the generated C functions of each the same names, and the Binding template is
 * written once against those names. Requests and events cross the border as plain wl_proxy
 * pointers, so the client need not know which protocol it has. The client ranks the announced
 * globals with preference(), then bind() makes the matching Binding. From then on compositor
 * events enter through static callbacks and go to the DataControlEvents given at binding.
 */
#include "DataControlProtocol.h"

#include <algorithm>
#include <cstring>

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// Binding uses these names at compile time, so a member added here for it is needed in WlrApi as
// well.
struct ExtApi
{
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Source = ext_data_control_source_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    // The highest version this code handles; bindManager() asks for no more than this.
    static constexpr uint32_t maxVersion = 1;
    static const wl_interface *managerInterface() { return &ext_data_control_manager_v1_interface; }

    static Device *getDevice(Manager *m, wl_seat *seat)
    {
        return ext_data_control_manager_v1_get_data_device(m, seat);
    }
    static Source *createSource(Manager *m)
    {
        return ext_data_control_manager_v1_create_data_source(m);
    }
    // Overloaded on the object type, so Binding can write Api::destroy() for any of the four. Each
    // call tells the compositor and frees the proxy, after which the pointer is dead.
    static void destroy(Manager *m) { ext_data_control_manager_v1_destroy(m); }
    static void destroy(Device *d) { ext_data_control_device_v1_destroy(d); }
    static void destroy(Source *s) { ext_data_control_source_v1_destroy(s); }
    static void destroy(Offer *o) { ext_data_control_offer_v1_destroy(o); }
    static void setSelection(Device *d, Source *s)
    {
        ext_data_control_device_v1_set_selection(d, s);
    }
    static void offer(Source *s, const char *type) { ext_data_control_source_v1_offer(s, type); }
    static void receive(Offer *o, const char *type, int fd)
    {
        ext_data_control_offer_v1_receive(o, type, fd);
    }
    static void listen(Device *d, const DeviceListener *l, void *data)
    {
        ext_data_control_device_v1_add_listener(d, l, data);
    }
    static void listen(Source *s, const SourceListener *l, void *data)
    {
        ext_data_control_source_v1_add_listener(s, l, data);
    }
    static void listen(Offer *o, const OfferListener *l, void *data)
    {
        ext_data_control_offer_v1_add_listener(o, l, data);
    }
};

// The wlr counterpart of ExtApi, member for member; the differences lie in the generated names and
// the version limit.
struct WlrApi
{
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Source = zwlr_data_control_source_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    // Version 2 is the one that added the primary selection event to this protocol.
    static constexpr uint32_t maxVersion = 2;
    static const wl_interface *managerInterface()
    {
        return &zwlr_data_control_manager_v1_interface;
    }

    static Device *getDevice(Manager *m, wl_seat *seat)
    {
        return zwlr_data_control_manager_v1_get_data_device(m, seat);
    }
    static Source *createSource(Manager *m)
    {
        return zwlr_data_control_manager_v1_create_data_source(m);
    }
    static void destroy(Manager *m) { zwlr_data_control_manager_v1_destroy(m); }
    static void destroy(Device *d) { zwlr_data_control_device_v1_destroy(d); }
    static void destroy(Source *s) { zwlr_data_control_source_v1_destroy(s); }
    static void destroy(Offer *o) { zwlr_data_control_offer_v1_destroy(o); }
    static void setSelection(Device *d, Source *s)
    {
        zwlr_data_control_device_v1_set_selection(d, s);
    }
    static void offer(Source *s, const char *type) { zwlr_data_control_source_v1_offer(s, type); }
    static void receive(Offer *o, const char *type, int fd)
    {
        zwlr_data_control_offer_v1_receive(o, type, fd);
    }
    static void listen(Device *d, const DeviceListener *l, void *data)
    {
        zwlr_data_control_device_v1_add_listener(d, l, data);
    }
    static void listen(Source *s, const SourceListener *l, void *data)
    {
        zwlr_data_control_source_v1_add_listener(s, l, data);
    }
    static void listen(Offer *o, const OfferListener *l, void *data)
    {
        zwlr_data_control_offer_v1_add_listener(o, l, data);
    }
};

// The generated types are opaque names for a wl_proxy, so the cast changes the type and not the
// address. Null stays null, which is how an empty selection gets through.
template <typename T> wl_proxy *proxy(T *object)
{
    return reinterpret_cast<wl_proxy *>(object);
}

template <typename Api> class Binding final : public DataControlProtocol
{
    using Manager = typename Api::Manager;
    using Device = typename Api::Device;
    using Source = typename Api::Source;
    using Offer = typename Api::Offer;

public:
    // Takes over the manager, but merely refers to events, which must outlive this object.
    Binding(Manager *manager, DataControlEvents &events) : m_manager(manager), m_events(events) {}
    ~Binding() override
    {
        // The device is null if createDevice() was never called. Sources and offers are not
        // tracked here: the client destroys them first, since their listeners point to this
        // object.
        if (m_device)
            Api::destroy(m_device);
        Api::destroy(m_manager);
    }

    const char *interfaceName() const override { return Api::managerInterface()->name; }

    void createDevice(wl_seat *seat) override
    {
        // Must come before setSelection(), which uses m_device. The listener is attached before
        // anything is dispatched, so the first selection is not missed.
        m_device = Api::getDevice(m_manager, seat);
        Api::listen(m_device, &deviceListener, this);
    }

    wl_proxy *createSource(const QByteArrayList &types) override
    {
        Source *source = Api::createSource(m_manager);
        Api::listen(source, &sourceListener, this);
        // All types are offered here because the protocol forbids adding any once the source has
        // been set as the selection. A source can be set just once, so each new selection needs a
        // new one.
        for (const QByteArray &type : types)
            Api::offer(source, type.constData());
        return proxy(source);
    }

    void destroySource(wl_proxy *source) override
    {
        // The cast checks nothing: the pointer must come from createSource() of this same binding.
        Api::destroy(reinterpret_cast<Source *>(source));
    }

    void setSelection(wl_proxy *source) override
    {
        Api::setSelection(m_device, reinterpret_cast<Source *>(source));
    }

    void receive(wl_proxy *offer, const char *mimeType, int fd) override
    {
        // The request is only queued until the connection is flushed, and closing the caller's own
        // fd stays the caller's task.
        Api::receive(reinterpret_cast<Offer *>(offer), mimeType, fd);
    }

    void destroyOffer(wl_proxy *offer) override { Api::destroy(reinterpret_cast<Offer *>(offer)); }

private:
    // data is the pointer given to listen(), which was a Binding pointer, so it must be cast back
    // to exactly that type.
    static DataControlEvents &events(void *data) { return static_cast<Binding *>(data)->m_events; }

    static void onDataOffer(void *data, Device *, Offer *offer)
    {
        // The offer's types follow as events of their own right after this one, so the listener
        // has to be in place before returning. The receiver owns the offer and gives it back
        // through destroyOffer().
        Api::listen(offer, &offerListener, data);
        events(data).offerCreated(proxy(offer));
    }
    static void onSelection(void *data, Device *, Offer *offer)
    {
        // The offer is null when the clipboard is empty, and it is passed on as such.
        events(data).selection(proxy(offer));
    }
    static void onFinished(void *data, Device *) { events(data).deviceFinished(); }
    static void onPrimarySelection(void *data, Device *, Offer *offer)
    {
        events(data).primarySelection(proxy(offer));
    }
    static void onOffer(void *data, Offer *offer, const char *mimeType)
    {
        events(data).offerType(proxy(offer), mimeType);
    }
    static void onSend(void *data, Source *source, const char *mimeType, int32_t fd)
    {
        // The receiver also takes over fd and has to close it.
        events(data).sourceSend(proxy(source), mimeType, fd);
    }
    static void onCancelled(void *data, Source *source)
    {
        events(data).sourceCancelled(proxy(source));
    }

    // The slots are positional and must follow the order of the generated struct. libwayland keeps
    // the pointer and not a copy, so the listeners need static storage.
    static constexpr typename Api::DeviceListener deviceListener{&onDataOffer, &onSelection,
                                                                 &onFinished, &onPrimarySelection};
    static constexpr typename Api::SourceListener sourceListener{&onSend, &onCancelled};
    static constexpr typename Api::OfferListener offerListener{&onOffer};

    Manager *m_manager;
    Device *m_device = nullptr;
    DataControlEvents &m_events;
};

template <typename Api>
std::unique_ptr<DataControlProtocol> bindManager(wl_registry *registry, uint32_t name,
                                                 uint32_t version, DataControlEvents &events)
{
    // Takes the lower of the two versions: with WlrApi, an announced 3 is bound as 2 and an
    // announced 1 as 1. Asking for more than was announced is a protocol error, and a newer
    // version could send events that have no slot here.
    auto *manager = static_cast<typename Api::Manager *>(wl_registry_bind(
        registry, name, Api::managerInterface(), std::min(version, Api::maxVersion)));
    return std::make_unique<Binding<Api>>(manager, events);
}

} // namespace

// Higher is better and 0 means unknown. The numbers serve both as the ranking in registryGlobal()
// and as the cases in bind(), so change them together. The name must not be null, as strcmp()
// reads it.
int DataControlProtocol::preference(const char *interface)
{
    if (std::strcmp(interface, ExtApi::managerInterface()->name) == 0)
        return 2;
    if (std::strcmp(interface, WlrApi::managerInterface()->name) == 0)
        return 1;
    return 0;
}

std::unique_ptr<DataControlProtocol> DataControlProtocol::bind(wl_registry *registry, uint32_t name,
                                                               const char *interface,
                                                               uint32_t version,
                                                               DataControlEvents &events)
{
    switch (preference(interface)) {
    case 2:
        return bindManager<ExtApi>(registry, name, version, events);
    case 1:
        return bindManager<WlrApi>(registry, name, version, events);
    default:
        // An unknown interface binds nothing, and the caller has to expect null.
        return nullptr;
    }
}
