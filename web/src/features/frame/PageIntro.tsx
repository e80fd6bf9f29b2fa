export function PageIntro() {
  return (
    <div className="page-intro">
      <div>
        <h1 className="page-intro__title">连接你的 AI 工具</h1>
        <p className="page-intro__line">从密钥到模型，按你的选择配置。</p>
      </div>
      <span className="page-intro__label">
        <span className="page-intro__dot" aria-hidden="true" />
        本地配置
      </span>
    </div>
  );
}
