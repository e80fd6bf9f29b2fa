// The product logo, used in the header and for the built-in relay stations.
export function BrandIcon({ className }: { className?: string }) {
  const classes = className ? `brand-icon ${className}` : 'brand-icon';
  return <img className={classes} src="/fernlark.png" alt="" draggable={false} />;
}
